#include "bench/ReferenceRepulsion.h"

#include <cstring>

namespace LayoutBench {

namespace {

typedef float Float8 __attribute__((vector_size(32)));
typedef int Int8 __attribute__((vector_size(32)));

} // namespace

// Eight rows in one vector of sums each, every column broadcast against them: the plain form
// a user would write for this formula.
void referenceRepulsion(const float *x, const float *y, const float *z, std::size_t count, float k2,
                        float maxDistance2, std::size_t first, std::size_t last, float *fx,
                        float *fy, float *fz)
{
    constexpr std::size_t rows = 8;
    for (std::size_t b = first; b < last; b += rows) {
        Float8 px, py, pz;
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t i = b + r < count ? b + r : count - 1;
            px[r] = x[i];
            py[r] = y[i];
            pz[r] = z[i];
        }
        Float8 sx = {}, sy = {}, sz = {};
        const Float8 kk = Float8{} + k2;
        const Float8 cut = Float8{} + maxDistance2;
        const Float8 zero = {};
        for (std::size_t j = 0; j < count; ++j) {
            const Float8 dx = px - x[j];
            const Float8 dy = py - y[j];
            const Float8 dz = pz - z[j];
            const Float8 d2 = dx * dx + dy * dy + dz * dz;
            // The pair of a row with itself is the one at d^2 = 0 (the positions are distinct).
            const Float8 w = (Float8)((Int8)(kk / d2) & (d2 <= cut) & (d2 > zero));
            sx += w * dx;
            sy += w * dy;
            sz += w * dz;
        }
        for (std::size_t r = 0; r < rows && b + r < last; ++r) {
            fx[b + r] = sx[r];
            fy[b + r] = sy[r];
            fz[b + r] = sz[r];
        }
    }
}

} // namespace LayoutBench
