#pragma once

#include <cstddef>

namespace LayoutBench {

// Multiply-adds on registers only (eight independent vector chains), no memory traffic: the
// most a core can do, so that threads running it show what the machine's cores give
// together. Returns a value that depends on every step.
float multiplyAddLoop(std::size_t steps);

} // namespace LayoutBench
