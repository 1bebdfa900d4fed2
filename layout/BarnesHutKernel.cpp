#include "layout/BarnesHutKernel.h"

namespace Layout {
namespace BarnesHutKernel {

namespace {

// The same register blocking as the exact kernel: GCC vector types, compiled for 8-wide AVX2
// and 4-wide SSE2 registers and chosen at run time.
typedef float Float8 __attribute__((vector_size(32)));
typedef int Int8 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

template <typename VF> inline __attribute__((always_inline)) void broadcast(VF &v, float value)
{
    v = VF{} + value;
}

template <typename VF> inline __attribute__((always_inline)) void load(VF &v, const float *p)
{
    __builtin_memcpy(&v, p, sizeof(VF));
}

template <typename VF> inline __attribute__((always_inline)) void store(float *p, const VF &v)
{
    __builtin_memcpy(p, &v, sizeof(VF));
}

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
        sx[v] = VF{};
        sy[v] = VF{};
        sz[v] = VF{};
    }
    VF cut;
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
    for (std::size_t j = 0; j < g.ownCount; ++j) {
        VF xj, yj, zj;
        broadcast(xj, g.ownX[j]);
        broadcast(yj, g.ownY[j]);
        broadcast(zj, g.ownZ[j]);
        for (int v = 0; v < Vectors; ++v) {
            const VF dx = x[v] - xj;
            const VF dy = y[v] - yj;
            const VF dz = z[v] - zj;
            const VF d2 = dx * dx + dy * dy + dz * dz;
            const VI self = (lane + (self0 + Width * v)) == int(j);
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

__attribute__((target("avx2,fma"))) void groupAvx2(const Group &g, const Columns &c, float *fx,
                                                   float *fy, float *fz)
{
    rows<Float8, Int8, 8, 4>(g, c, 0, fx, fy, fz);
}

void groupSse2(const Group &g, const Columns &c, float *fx, float *fy, float *fz)
{
    rows<Float4, Int4, 4, 4>(g, c, 0, fx, fy, fz);
    rows<Float4, Int4, 4, 4>(g, c, 16, fx, fy, fz);
}

using GroupFunction = void (*)(const Group &, const Columns &, float *, float *, float *);

GroupFunction chosen()
{
    static const GroupFunction function = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            return &groupAvx2;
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
