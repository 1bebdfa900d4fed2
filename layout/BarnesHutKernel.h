#pragma once

#include <cstddef>

namespace Layout {

// The arithmetic of the approximate repulsion: one group of up to GroupRows nodes (rows)
// against a list of columns, each a node or the centre of mass of a far cell weighted by the
// nodes it stands for. The rows' own positions are columns too, without each row's own.
namespace BarnesHutKernel {

// Rows of one group: a whole register block of the kernel.
constexpr std::size_t GroupRows = 32;

struct Columns
{
    const float *x = nullptr;
    const float *y = nullptr;
    const float *z = nullptr;
    // K^2 times the number of nodes the column stands for.
    const float *weight = nullptr;
    std::size_t count = 0;
};

struct Group
{
    // GroupRows row positions each (rows past the group's nodes are padding: their sums are
    // not used).
    const float *x = nullptr;
    const float *y = nullptr;
    const float *z = nullptr;
    // All nodes of the group, the rows among them: row r is node selfOffset + r.
    const float *ownX = nullptr;
    const float *ownY = nullptr;
    const float *ownZ = nullptr;
    std::size_t ownCount = 0;
    std::size_t selfOffset = 0;
    float k2 = 0.0f;
    // Pairs with d^2 above this are skipped when useMaxDistance is set.
    float maxDistance2 = 0.0f;
    bool useMaxDistance = false;
    // A long list is handed over in parts: every part but the first goes on from the sums in
    // fx, fy, fz, and only the last adds the group's own nodes. The sums come out the same
    // to the bit as from the whole list at once.
    bool continued = false;
    bool lastPart = true;
};

// Writes to fx, fy, fz (GroupRows values each) the push on every row: the weight times
// (row - column) / d^2 summed over the columns in their order, then K^2 (row - node) / d^2
// over the group's other nodes in ascending order. A row that coincides with a column or
// another node of the group comes out non-finite.
void addGroup(const Group &group, const Columns &columns, float *fx, float *fy, float *fz);

// The AVX2 and FMA variant of addGroup; only where the processor has both.
void addGroupAvx2(const Group &group, const Columns &columns, float *fx, float *fy, float *fz);

} // namespace BarnesHutKernel

} // namespace Layout
