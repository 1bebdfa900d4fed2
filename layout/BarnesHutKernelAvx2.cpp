// Compiled with AVX2 and FMA (see CMakeLists.txt) and called only where the processor has
// both: nothing outside this file's own templates may be instantiated here.
#include "layout/BarnesHutKernelBlock.h"

namespace Layout {
namespace BarnesHutKernel {

// One 8-row vector per sum at a time, every value in a register (as the exact kernel): four
// vectors per sum spilled the sums to the stack.
void addGroupAvx2(const Group &g, const Columns &c, float *fx, float *fy, float *fz)
{
    for (std::size_t first = 0; first < GroupRows; first += 8)
        rows<Float8, Int8, 8, 1>(g, c, first, fx, fy, fz);
}

} // namespace BarnesHutKernel
} // namespace Layout
