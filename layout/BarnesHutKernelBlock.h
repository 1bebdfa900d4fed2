/*
 * Computes the pushes on one block of rows, with each column broadcast to all lanes so that a
 * single pass over the columns serves the whole block. The sums start at zero or go on from fx,
 * fy, fz, take the columns first and the group's own nodes after them, and are then stored back.
 * The unnamed namespace gives each including source its own copy, so code for one instruction set
 * is not linked into the other.
 */
#pragma once

#include "layout/BarnesHutKernel.h"
#include "layout/RepulsionVectors.h"

#include <cstddef>

// The register blocks of the approximate method's kernel, included by the source compiled
// for each instruction set (BarnesHutKernel.cpp: SSE2, BarnesHutKernelAvx2.cpp: AVX2 and FMA).
namespace Layout {
namespace BarnesHutKernel {
namespace {

using namespace RepulsionVectors;

// Rows [first, first + Width * Vectors) of the group.
template <typename VF, typename VI, int Width, int Vectors>
inline __attribute__((always_inline)) void rows(const Group &g, const Columns &c, std::size_t first,
                                                float *fx, float *fy, float *fz)
{
    VF x[Vectors], y[Vectors], z[Vectors];
    VF sx[Vectors], sy[Vectors], sz[Vectors];
    for (int v = 0; v < Vectors; ++v) {
        const std::size_t o = first + std::size_t(Width * v);
        load(x[v], g.x + o);
        load(y[v], g.y + o);
        load(z[v], g.z + o);
        if (g.continued) {
            load(sx[v], fx + o);
            load(sy[v], fy + o);
            load(sz[v], fz + o);
        } else {
            sx[v] = VF{};
            sy[v] = VF{};
            sz[v] = VF{};
        }
    }
    VF cut;
    // Without a cut-off the limit is infinity, which every finite d2 passes, so the loops need no
    // branch.
    broadcast(cut, g.useMaxDistance ? g.maxDistance2 : __builtin_inff());
    for (std::size_t j = 0; j < c.count; ++j) {
        VF xj, yj, zj, wj;
        broadcast(xj, c.x[j]);
        broadcast(yj, c.y[j]);
        broadcast(zj, c.z[j]);
        broadcast(wj, c.weight[j]);
        for (int v = 0; v < Vectors; ++v) {
            const VF dx = x[v] - xj;
            const VF dy = y[v] - yj;
            const VF dz = z[v] - zj;
            const VF d2 = dx * dx + dy * dy + dz * dz;
            // The comparison gives all one bits or all zero bits per lane, so the AND keeps the
            // quotient or turns it into 0.
            const VF w = (VF)((VI)(wj / d2) & (d2 <= cut));
            sx[v] += w * dx;
            sy[v] += w * dy;
            sz[v] += w * dz;
        }
    }
    VF k2;
    broadcast(k2, g.k2);
    VI lane;
    for (int l = 0; l < Width; ++l)
        lane[l] = l;
    const int self0 = int(g.selfOffset + first);
    // Parts before the last skip the loop below; otherwise the own nodes would be added once per
    // part.
    const std::size_t own = g.lastPart ? g.ownCount : 0;
    for (std::size_t j = 0; j < own; ++j) {
        VF xj, yj, zj;
        broadcast(xj, g.ownX[j]);
        broadcast(yj, g.ownY[j]);
        broadcast(zj, g.ownZ[j]);
        for (int v = 0; v < Vectors; ++v) {
            const VF dx = x[v] - xj;
            const VF dy = y[v] - yj;
            const VF dz = z[v] - zj;
            const VF d2 = dx * dx + dy * dy + dz * dz;
            // With selfOffset 0, first 16, Width 4 and v 2 the lanes stand for nodes 24 to 27, so
            // j = 25 marks lane 1.
            const VI self = (lane + (self0 + Width * v)) == int(j);
            // A row's distance to itself is 0, and without ~self the infinite quotient times dx =
            // 0 would make its sum NaN.
            const VF w = (VF)((VI)(k2 / d2) & (d2 <= cut) & ~self);
            sx[v] += w * dx;
            sy[v] += w * dy;
            sz[v] += w * dz;
        }
    }
    for (int v = 0; v < Vectors; ++v) {
        const std::size_t o = first + std::size_t(Width * v);
        store<VF>(fx + o, sx[v]);
        store<VF>(fy + o, sy[v]);
        store<VF>(fz + o, sz[v]);
    }
}

} // namespace
} // namespace BarnesHutKernel
} // namespace Layout
