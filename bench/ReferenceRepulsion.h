#pragma once

#include <cstddef>

namespace LayoutBench {

// A plain loop of the exact repulsion's formula, K^2 (u - v) / d^2 for every ordered pair
// with d^2 within the cut-off, compiled for the build machine: the yardstick the layout's
// own kernel is measured against. One set of sums per block of 8 rows; rows [first, last).
void referenceRepulsion(const float *x, const float *y, const float *z, std::size_t count, float k2,
                        float maxDistance2, std::size_t first, std::size_t last, float *fx,
                        float *fy, float *fz);

} // namespace LayoutBench
