#pragma once

#include "layout/RepulsionKernel.h"
#include "layout/RepulsionVectors.h"

#include <cstddef>

// The register blocks of the exact kernel, included by the source compiled for each
// instruction set (RepulsionKernel.cpp: SSE2, RepulsionKernelAvx2.cpp: AVX2 and FMA).
namespace Layout {
namespace RepulsionKernel {
namespace {

using namespace RepulsionVectors;

// Rows kept in registers at once: Vectors registers per sum.
template <typename VF, typename VI, int Width, int Vectors> struct Rows
{
    static constexpr int width = Width;
    static constexpr int vectors = Vectors;
    static constexpr int count = Width * Vectors;
    VF x[Vectors], y[Vectors], z[Vectors];
    VF fx[Vectors], fy[Vectors], fz[Vectors];
};

// Columns [j0, j1), none of them a row of this register block. A coincident column gives
// K^2 / 0 = inf times 0 (or a tiny difference), so the row's sum turns non-finite and
// the caller sees it; no extra test per pair is needed for that.
template <typename VF, typename VI, typename R, bool Cut>
inline __attribute__((always_inline)) void addColumns(const Input &in, std::size_t j0,
                                                      std::size_t j1, R &r)
{
    VF k2;
    broadcast(k2, in.k2);
    VF cut;
    broadcast(cut, in.maxDistance2);
    for (std::size_t j = j0; j < j1; ++j) {
        VF xj;
        broadcast(xj, in.x[j]);
        VF yj;
        broadcast(yj, in.y[j]);
        VF zj;
        broadcast(zj, in.z[j]);
        for (int v = 0; v < R::vectors; ++v) {
            const VF dx = r.x[v] - xj;
            const VF dy = r.y[v] - yj;
            const VF dz = r.z[v] - zj;
            const VF d2 = dx * dx + dy * dy + dz * dz;
            VF w = k2 / d2;
            if (Cut)
                w = (VF)((VI)w & (d2 <= cut));
            r.fx[v] += w * dx;
            r.fy[v] += w * dy;
            r.fz[v] += w * dz;
        }
    }
}

// The columns that are rows of this register block itself: the same, minus each row's own
// column.
template <typename VF, typename VI, typename R>
inline __attribute__((always_inline)) void addOwnColumns(const Input &in, std::size_t b,
                                                         std::size_t j0, std::size_t j1, R &r)
{
    VF k2;
    broadcast(k2, in.k2);
    VF cut;
    broadcast(cut, in.useMaxDistance ? in.maxDistance2 : __builtin_inff());
    VI lane;
    for (int l = 0; l < R::width; ++l)
        lane[l] = l;
    for (std::size_t j = j0; j < j1; ++j) {
        VF xj;
        broadcast(xj, in.x[j]);
        VF yj;
        broadcast(yj, in.y[j]);
        VF zj;
        broadcast(zj, in.z[j]);
        for (int v = 0; v < R::vectors; ++v) {
            const VF dx = r.x[v] - xj;
            const VF dy = r.y[v] - yj;
            const VF dz = r.z[v] - zj;
            const VF d2 = dx * dx + dy * dy + dz * dz;
            const VI self = (lane + int(b + std::size_t(R::width * v))) == int(j);
            const VF w = (VF)((VI)(k2 / d2) & (d2 <= cut) & ~self);
            r.fx[v] += w * dx;
            r.fy[v] += w * dy;
            r.fz[v] += w * dz;
        }
    }
}

// Columns per pass of the register blocks: 2,048 columns (24 KB of positions) stay in the
// first-level cache while every register block of the unit runs over them, where whole
// passes over 100,000 columns (1.2 MB) came from the shared cache for each 8 rows.
constexpr std::size_t TileColumns = 2048;

// One work unit: BlockRows rows from first, in register blocks of Width * Vectors rows, over
// the columns a tile at a time. A block's sums go back to fx, fy, fz between tiles and are
// loaded again unchanged, so each row still adds its columns in ascending order with the
// same operations.
template <typename VF, typename VI, int Width, int Vectors, bool Cut>
inline __attribute__((always_inline)) void block(const Input &in, std::size_t first, float *fx,
                                                 float *fy, float *fz)
{
    using R = Rows<VF, VI, Width, Vectors>;
    static_assert(BlockRows % R::count == 0, "register blocks must tile a work unit");
    for (std::size_t j0 = 0; j0 < in.count || j0 == 0; j0 += TileColumns) {
        const std::size_t j1 = j0 + TileColumns < in.count ? j0 + TileColumns : in.count;
        for (std::size_t b = first; b < first + BlockRows; b += R::count) {
            R r;
            for (int v = 0; v < Vectors; ++v) {
                const std::size_t o = b + std::size_t(Width * v);
                load(r.x[v], in.x + o);
                load(r.y[v], in.y + o);
                load(r.z[v], in.z + o);
                load(r.fx[v], fx + o);
                load(r.fy[v], fy + o);
                load(r.fz[v], fz + o);
            }
            // Columns in ascending order: before the block, the block itself, after it (each
            // within this tile).
            const std::size_t own = b < in.count ? b : in.count;
            const std::size_t ownEnd = b + R::count < in.count ? b + R::count : in.count;
            auto clip = [j0, j1](std::size_t j) { return j < j0 ? j0 : (j > j1 ? j1 : j); };
            addColumns<VF, VI, R, Cut>(in, clip(0), clip(own), r);
            addOwnColumns<VF, VI, R>(in, b, clip(own), clip(ownEnd), r);
            addColumns<VF, VI, R, Cut>(in, clip(ownEnd), clip(in.count), r);
            for (int v = 0; v < Vectors; ++v) {
                const std::size_t o = b + std::size_t(Width * v);
                store<VF>(fx + o, r.fx[v]);
                store<VF>(fy + o, r.fy[v]);
                store<VF>(fz + o, r.fz[v]);
            }
        }
    }
}

} // namespace
} // namespace RepulsionKernel
} // namespace Layout
