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

float multiplyAddChain(std::size_t steps)
{
    // A start the compiler cannot know (from 1 the chain would stay at 1, and be folded).
    float v = 0.5f + 1e-9f * float(steps);
    // Eight steps per pass, as many as the throughput loop does per pass on one lane.
    for (std::size_t s = 0; s < steps; ++s) {
        for (int k = 0; k < 8; ++k)
            v = __builtin_fmaf(v, 0.999999f, 0.000001f);
    }
    return v;
}

unsigned long long integerChain(std::size_t steps)
{
    unsigned long long v = steps;
    for (std::size_t s = 0; s < steps; ++s) {
        for (int k = 0; k < 8; ++k) {
            v = v * 0x9E3779B97F4A7C15ull + 1;
            v = (v << 13) | (v >> 51);
        }
    }
    return v;
}

} // namespace LayoutBench
