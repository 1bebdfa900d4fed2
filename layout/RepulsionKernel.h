#pragma once

#include <cstddef>

namespace Layout {

// The all-pairs repulsion of the ordinary nodes, the whole cost of a large layout. It works
// on positions copied into contiguous arrays and handles one block of rows at a time, so the
// rows can be shared out over threads; each row's sum runs over the columns in ascending
// order with the same instructions whichever thread computes it, so the result does not
// depend on the number of threads.
namespace RepulsionKernel {

// Rows of one work unit: one register block. Units of 64 rows left the last threads of an
// iteration waiting on a long tail at 20,000 nodes (0.68 of the ideal speed-up on 15 cores);
// 32 gave 0.72-0.85. The position and force arrays must hold a whole number of blocks (rows
// past the node count are padding; their results are meaningless).
constexpr std::size_t BlockRows = 32;

struct Input
{
    const float *x = nullptr;
    const float *y = nullptr;
    const float *z = nullptr;
    // Real nodes; columns run over [0, count).
    std::size_t count = 0;
    // K squared: the push on u from v is K^2 (u - v) / d^2, which is K^2 / d along the unit
    // vector from v to u, without a square root.
    float k2 = 0.0f;
    // Pairs with d^2 above this are skipped (d > 400 with the cut-off on); ignored when
    // useMaxDistance is false.
    float maxDistance2 = 0.0f;
    bool useMaxDistance = false;
};

// Adds the repulsion of every column node on each row of the block that starts at row
// first to fx, fy and fz. A row whose node shares its position with another node (d = 0)
// comes out non-finite: the caller recomputes such rows with the exact per-pair rule, which
// draws a random offset for each coincident pair.
void addBlock(const Input &in, std::size_t first, float *fx, float *fy, float *fz);

// The same with the portable SSE2 variant whatever the processor has (for tests).
void addBlockSse2(const Input &in, std::size_t first, float *fx, float *fy, float *fz);

// The AVX2 and FMA variant; only where the processor has both.
void addBlockAvx2(const Input &in, std::size_t first, float *fx, float *fy, float *fz);

// Forces a tile adds to: x[k], y[k], z[k] for the k-th node of a block.
struct Forces
{
    float *x = nullptr;
    float *y = nullptr;
    float *z = nullptr;
};

// Each unordered pair once: for every row i in [i0, i1) and column j in [j0, j1) (only j > i
// when the two ranges are the same block, i0 == j0), adds the push on i from j to row i's
// force, rows[i - i0], and the push on j from i, its negation, to columns[j - j0] (the same
// arrays as rows for a block with itself). The same force law and cut-off as addBlock; a
// coincident pair leaves both nodes' forces non-finite. i0 and j0 are multiples of 8, the
// position arrays and the column forces hold whole multiples of 8 past j1. Rows run in
// ascending order, each over its columns in ascending order, so a tile always sums the same
// way.
void addTile(const Input &in, std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1,
             const Forces &rows, const Forces &columns);
void addTileSse2(const Input &in, std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1,
                 const Forces &rows, const Forces &columns);
void addTileAvx2(const Input &in, std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1,
                 const Forces &rows, const Forces &columns);

// "avx2+fma" when the processor has both and that variant is in use, else "sse2".
const char *variant();

} // namespace RepulsionKernel

} // namespace Layout
