#include "layout/RepulsionKernel.h"

#include "layout/RepulsionKernelBlock.h"

namespace Layout {
namespace RepulsionKernel {

namespace {

void blockSse2(const Input &in, std::size_t first, float *fx, float *fy, float *fz)
{
    if (in.useMaxDistance)
        block<Float4, Int4, 4, 4, true>(in, first, fx, fy, fz);
    else
        block<Float4, Int4, 4, 4, false>(in, first, fx, fy, fz);
}

using BlockFunction = void (*)(const Input &, std::size_t, float *, float *, float *);

struct Dispatch
{
    BlockFunction function;
    const char *name;
};

// Chosen once at run time, so the program runs on any x86-64 and uses AVX2 and FMA where
// the processor has them.
const Dispatch &dispatch()
{
    static const Dispatch chosen = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            return Dispatch{addBlockAvx2, "avx2+fma"};
        return Dispatch{blockSse2, "sse2"};
    }();
    return chosen;
}

} // namespace

void addBlock(const Input &in, std::size_t first, float *fx, float *fy, float *fz)
{
    dispatch().function(in, first, fx, fy, fz);
}

void addBlockSse2(const Input &in, std::size_t first, float *fx, float *fy, float *fz)
{
    blockSse2(in, first, fx, fy, fz);
}

const char *variant()
{
    return dispatch().name;
}

} // namespace RepulsionKernel
} // namespace Layout
