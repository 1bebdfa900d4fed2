/*
 * Sends each group to the AVX2 and FMA kernel where the processor has both, and otherwise to the
 * SSE2 one built here.
 */
#include "layout/BarnesHutKernel.h"

#include "layout/BarnesHutKernelBlock.h"

namespace Layout {
namespace BarnesHutKernel {

namespace {

void groupSse2(const Group &g, const Columns &c, float *fx, float *fy, float *fz)
{
    rows<Float4, Int4, 4, 4>(g, c, 0, fx, fy, fz);
    // Each call covers 4 * 4 = 16 rows, so the two starts, 0 and 16, make up the 32 of GroupRows.
    rows<Float4, Int4, 4, 4>(g, c, 16, fx, fy, fz);
}

using GroupFunction = void (*)(const Group &, const Columns &, float *, float *, float *);

GroupFunction chosen()
{
    // Initialized once, even when several threads make the first call together.
    static const GroupFunction function = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            return &addGroupAvx2;
        return &groupSse2;
    }();
    return function;
}

static_assert(GroupRows == 32, "the register blocks above cover 32 rows");

} // namespace

void addGroup(const Group &group, const Columns &columns, float *fx, float *fy, float *fz)
{
    chosen()(group, columns, fx, fy, fz);
}

} // namespace BarnesHutKernel
} // namespace Layout
