#pragma once

#include <cstddef>

namespace LayoutBench {

// Multiply-adds on registers only (eight independent vector chains), no memory traffic: the
// most a core can do, so that threads running it show what the machine's cores give
// together. Returns a value that depends on every step.
float multiplyAddLoop(std::size_t steps);
// One chain of dependent multiply-adds: each waits for the one before, so a core runs it at
// a fraction of its multiply-add throughput. A second thread on the same core (SMT) would
// barely slow it, while a lower clock would.
float multiplyAddChain(std::size_t steps);
// One chain of dependent integer operations (multiply, add, rotate) on registers: no
// floating point at all.
unsigned long long integerChain(std::size_t steps);

} // namespace LayoutBench
