#include "bench/ComputeBound.h"

namespace LayoutBench {

namespace {

typedef float Float8 __attribute__((vector_size(32)));

} // namespace

float multiplyAddLoop(std::size_t steps)
{
    Float8 a[8];
    for (int i = 0; i < 8; ++i)
        a[i] = Float8{} + 1.0f + 0.001f * float(i);
    const Float8 m = Float8{} + 0.999999f;
    const Float8 c = Float8{} + 0.000001f;
    for (std::size_t s = 0; s < steps; ++s) {
        for (Float8 &v : a)
            v = v * m + c;
    }
    float sum = 0.0f;
    for (const Float8 &v : a)
        sum += v[0] + v[7];
    return sum;
}

} // namespace LayoutBench
