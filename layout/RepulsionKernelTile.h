#pragma once

#include "layout/RepulsionKernel.h"
#include "layout/RepulsionVectors.h"

#include <cstddef>

// The tiles of the pairwise kernel, included by the source compiled for each instruction set
// (RepulsionKernel.cpp: SSE2, RepulsionKernelAvx2.cpp: AVX2 and FMA).
namespace Layout {
namespace RepulsionKernel {
namespace {

using namespace RepulsionVectors;

// The column positions, apart from the forces the tiles write (so they stay in registers
// across the stores).
struct Columns
{
    const float *__restrict x;
    const float *__restrict y;
    const float *__restrict z;
};

template <typename VF> inline __attribute__((always_inline)) float laneSum(const VF &v)
{
    constexpr int width = int(sizeof(VF) / sizeof(float));
    float s = v[0];
    for (int l = 1; l < width; ++l)
        s += v[l];
    return s;
}

// Row i against the columns [j, j + width): the push K^2 (u - v) / d^2 goes to the row's
// sums and, negated, to the columns' sums gx, gy, gz. Masked lanes add nothing to either; a
// coincident pair leaves both the row's and the column's sums non-finite (K^2 / 0 times 0).
template <typename VF, typename VI, bool Cut, bool Masked>
inline __attribute__((always_inline)) void
pushPairs(const Columns &in, std::size_t j, const VF &xi, const VF &yi, const VF &zi, const VF &k2,
          const VF &cut, const VI &mask, VF &sx, VF &sy, VF &sz, VF &gx, VF &gy, VF &gz)
{
    VF xj, yj, zj;
    load(xj, in.x + j);
    load(yj, in.y + j);
    load(zj, in.z + j);
    const VF dx = xi - xj;
    const VF dy = yi - yj;
    const VF dz = zi - zj;
    const VF d2 = dx * dx + dy * dy + dz * dz;
    VF w = k2 / d2;
    if (Cut)
        w = (VF)((VI)w & (d2 <= cut));
    if (Masked)
        w = (VF)((VI)w & mask);
    const VF px = w * dx;
    const VF py = w * dy;
    const VF pz = w * dz;
    sx += px;
    sy += py;
    sz += pz;
    gx -= px;
    gy -= py;
    gz -= pz;
}

// The sums of one row; x, y, z its position.
template <typename VF> struct RowSums
{
    VF x, y, z;
    VF sx{}, sy{}, sz{};
};

// Rows against the columns [j, j + width), in order: the columns' sums are loaded once and
// stored once for all of them (the same additions in the same order as row by row).
template <typename VF, typename VI, bool Cut, bool Masked, int Count>
inline __attribute__((always_inline)) void
addPairs(const Columns &in, std::size_t j, RowSums<VF> (&r)[Count], const VF &k2, const VF &cut,
         const VI &mask, std::size_t j0, float *__restrict cx, float *__restrict cy,
         float *__restrict cz)
{
    float *const gxp = cx + (j - j0);
    float *const gyp = cy + (j - j0);
    float *const gzp = cz + (j - j0);
    VF gx, gy, gz;
    load(gx, gxp);
    load(gy, gyp);
    load(gz, gzp);
    for (int k = 0; k < Count; ++k)
        pushPairs<VF, VI, Cut, Masked>(in, j, r[k].x, r[k].y, r[k].z, k2, cut, mask, r[k].sx,
                                       r[k].sy, r[k].sz, gx, gy, gz);
    store<VF>(gxp, gx);
    store<VF>(gyp, gy);
    store<VF>(gzp, gz);
}

// Count rows from i over the columns [j, j1), whole vectors from j on, the last one masked
// to the columns before j1; the rows' sums are added to rx, ry, rz (indexed from i0).
template <typename VF, typename VI, bool Cut, int Count>
inline __attribute__((always_inline)) void
addRows(const Columns &in, std::size_t i, std::size_t i0, std::size_t j, std::size_t j0,
        std::size_t j1, const VF &k2, const VF &cut, const VI &lane, const VI &none,
        float *__restrict cx, float *__restrict cy, float *__restrict cz, float *__restrict rx,
        float *__restrict ry, float *__restrict rz)
{
    constexpr std::size_t width = sizeof(VF) / sizeof(float);
    RowSums<VF> r[Count];
    for (int k = 0; k < Count; ++k) {
        broadcast(r[k].x, in.x[i + std::size_t(k)]);
        broadcast(r[k].y, in.y[i + std::size_t(k)]);
        broadcast(r[k].z, in.z[i + std::size_t(k)]);
    }
    for (; j + width <= j1; j += width)
        addPairs<VF, VI, Cut, false, Count>(in, j, r, k2, cut, none, j0, cx, cy, cz);
    if (j < j1) {
        const VI mask = lane < int(j1 - j);
        addPairs<VF, VI, Cut, true, Count>(in, j, r, k2, cut, mask, j0, cx, cy, cz);
    }
    for (int k = 0; k < Count; ++k) {
        const std::size_t at = i + std::size_t(k) - i0;
        rx[at] += laneSum(r[k].sx);
        ry[at] += laneSum(r[k].sy);
        rz[at] += laneSum(r[k].sz);
    }
}

// Every pair of a row in [i0, i1) with a column in [j0, j1), each once: Diagonal means the
// two ranges are the same block and only the pairs with column after row are taken. Rows
// run in ascending order; each row's columns in ascending vectors, its lane sums added to
// its force at the end of the row. j0 is a whole number of vectors; the arrays hold whole
// vectors past j1.
template <typename VF, typename VI, bool Cut, bool Diagonal>
inline __attribute__((always_inline)) void tile(const Input &input, std::size_t i0, std::size_t i1,
                                                std::size_t j0, std::size_t j1,
                                                const Forces &rowForces, const Forces &columns)
{
    const Columns in{input.x, input.y, input.z};
    float *__restrict const cx = columns.x;
    float *__restrict const cy = columns.y;
    float *__restrict const cz = columns.z;
    float *__restrict const rx = rowForces.x;
    float *__restrict const ry = rowForces.y;
    float *__restrict const rz = rowForces.z;
    constexpr std::size_t width = sizeof(VF) / sizeof(float);
    VF k2;
    broadcast(k2, input.k2);
    VF cut;
    broadcast(cut, input.maxDistance2);
    VI lane;
    for (std::size_t l = 0; l < width; ++l)
        lane[l] = int(l);
    const VI none = lane == lane;
    std::size_t i = i0;
    if (!Diagonal) {
        // Two rows at a time: the columns' sums go through memory half as often.
        for (; i + 2 <= i1; i += 2)
            addRows<VF, VI, Cut, 2>(in, i, i0, j0, j0, j1, k2, cut, lane, none, cx, cy, cz, rx, ry,
                                    rz);
    }
    for (; i < i1; ++i) {
        std::size_t j = j0;
        if (Diagonal) {
            j = (i + 1) / width * width;
            if (j < i + 1 && j < j1) {
                // The vector holding the row itself: only the columns after it.
                const VI mask = (lane > int(i - j)) & (lane < int(j1 - j));
                RowSums<VF> r[1];
                broadcast(r[0].x, in.x[i]);
                broadcast(r[0].y, in.y[i]);
                broadcast(r[0].z, in.z[i]);
                addPairs<VF, VI, Cut, true, 1>(in, j, r, k2, cut, mask, j0, cx, cy, cz);
                rx[i - i0] += laneSum(r[0].sx);
                ry[i - i0] += laneSum(r[0].sy);
                rz[i - i0] += laneSum(r[0].sz);
                j += width;
            }
        }
        addRows<VF, VI, Cut, 1>(in, i, i0, j, j0, j1, k2, cut, lane, none, cx, cy, cz, rx, ry, rz);
    }
}

template <typename VF, typename VI>
inline __attribute__((always_inline)) void anyTile(const Input &in, std::size_t i0, std::size_t i1,
                                                   std::size_t j0, std::size_t j1,
                                                   const Forces &rowForces, const Forces &columns)
{
    const bool diagonal = i0 == j0;
    if (in.useMaxDistance) {
        if (diagonal)
            tile<VF, VI, true, true>(in, i0, i1, j0, j1, rowForces, columns);
        else
            tile<VF, VI, true, false>(in, i0, i1, j0, j1, rowForces, columns);
    } else {
        if (diagonal)
            tile<VF, VI, false, true>(in, i0, i1, j0, j1, rowForces, columns);
        else
            tile<VF, VI, false, false>(in, i0, i1, j0, j1, rowForces, columns);
    }
}

} // namespace
} // namespace RepulsionKernel
} // namespace Layout
