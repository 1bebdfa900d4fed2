#pragma once

// The vector arithmetic the repulsion kernels share: GCC vector types, so each kernel is
// written once and compiled for 8-wide AVX2 registers (in the sources built with AVX2 and
// FMA) and for 4-wide SSE2 ones. Everything here is internal to one source file each.

namespace Layout {
namespace RepulsionVectors {
namespace {

typedef float Float8 __attribute__((vector_size(32)));
typedef int Int8 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

// Helpers take their vectors by reference: by value, AVX vectors would change the calling
// convention of code compiled without AVX (they are always inlined anyway).

// value - 0 is value for every float, -0 included, so this is a plain broadcast; 0 + value
// is not (it turns -0 into +0) and costs an addition.
template <typename VF> inline __attribute__((always_inline)) void broadcast(VF &v, float value)
{
    v = value - VF{};
}

template <typename VF> inline __attribute__((always_inline)) void load(VF &v, const float *p)
{
    __builtin_memcpy(&v, p, sizeof(VF));
}

template <typename VF> inline __attribute__((always_inline)) void store(float *p, const VF &v)
{
    __builtin_memcpy(p, &v, sizeof(VF));
}

} // namespace
} // namespace RepulsionVectors
} // namespace Layout
