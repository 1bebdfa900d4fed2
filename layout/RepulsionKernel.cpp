/*
 * Routes the public kernel calls to a build of the shared templates that suits the processor.
 * addBlock, addTile and variant read one table, so the name reported matches the code that runs.
 * The Sse2 entry points bypass that table and reach the 4-lane instantiations made here.
 */
#include "layout/RepulsionKernel.h"

#include "layout/RepulsionKernelBlock.h"
#include "layout/RepulsionKernelTile.h"

namespace Layout {
namespace RepulsionKernel {

namespace {

// Four vectors of 4 lanes make a register block of 16 rows, so a unit of 32 rows takes two per
// column tile.
void blockSse2(const Input &in, std::size_t first, float *fx, float *fy, float *fz)
{
    // The cut-off is a template argument, which keeps this test out of the pair loop.
    if (in.useMaxDistance)
        block<Float4, Int4, 4, 4, true>(in, first, fx, fy, fz);
    else
        block<Float4, Int4, 4, 4, false>(in, first, fx, fy, fz);
}

void tileSse2(const Input &in, std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1,
              const Forces &rows, const Forces &columns)
{
    anyTile<Float4, Int4>(in, i0, i1, j0, j1, rows, columns);
}

using BlockFunction = void (*)(const Input &, std::size_t, float *, float *, float *);
using TileFunction = void (*)(const Input &, std::size_t, std::size_t, std::size_t, std::size_t,
                              const Forces &, const Forces &);

struct Dispatch
{
    BlockFunction function;
    TileFunction tile;
    const char *name;
};

// Chosen once at run time, so the program runs on any x86-64 and uses AVX2 and FMA where
// the processor has them.
const Dispatch &dispatch()
{
    // Initialisation of a local static is thread-safe, so several threads may make the first call
    // at once.
    static const Dispatch chosen = [] {
        __builtin_cpu_init();
        // Both are required: a processor with AVX2 but no FMA gets the SSE2 pair.
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            return Dispatch{addBlockAvx2, addTileAvx2, "avx2+fma"};
        return Dispatch{blockSse2, tileSse2, "sse2"};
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

void addTile(const Input &in, std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1,
             const Forces &rows, const Forces &columns)
{
    dispatch().tile(in, i0, i1, j0, j1, rows, columns);
}

void addTileSse2(const Input &in, std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1,
                 const Forces &rows, const Forces &columns)
{
    tileSse2(in, i0, i1, j0, j1, rows, columns);
}

const char *variant()
{
    return dispatch().name;
}

} // namespace RepulsionKernel
} // namespace Layout
