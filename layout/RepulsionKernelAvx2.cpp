// Compiled with AVX2 and FMA (see CMakeLists.txt) and called only where the processor has
// both: nothing outside this file's own templates may be instantiated here.
#include "layout/RepulsionKernelBlock.h"
#include "layout/RepulsionKernelTile.h"

namespace Layout {
namespace RepulsionKernel {

// One 8-row vector per sum, every value in a register: the four vectors per sum this kernel
// had (32 rows) need 24 registers of the 16 and spilled the sums to the stack, 0.80-0.90 of
// a plain one-vector loop; one vector runs at the divider's pace (one vdivps per 8 pairs,
// 1.0-1.15 of that loop). Several sums per row, or reciprocal estimates instead of the
// division, measured no faster: the multiply-add units are then the bound.
void addBlockAvx2(const Input &in, std::size_t first, float *fx, float *fy, float *fz)
{
    if (in.useMaxDistance)
        block<Float8, Int8, 8, 1, true>(in, first, fx, fy, fz);
    else
        block<Float8, Int8, 8, 1, false>(in, first, fx, fy, fz);
}

void addTileAvx2(const Input &in, std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1,
                 const Forces &rows, const Forces &columns)
{
    anyTile<Float8, Int8>(in, i0, i1, j0, j1, rows, columns);
}

} // namespace RepulsionKernel
} // namespace Layout
