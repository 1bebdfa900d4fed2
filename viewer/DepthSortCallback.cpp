#include "viewer/DepthSortCallback.h"

#include <algorithm>
#include <cstring>

namespace Vwr {

namespace {

// Maps a float to an unsigned key whose ascending order is the float's descending order,
// with NaN (of either sign) after everything.
std::uint32_t descendingKey(float depth)
{
    if (depth != depth)
        return 0xffffffffu;
    std::uint32_t bits;
    std::memcpy(&bits, &depth, sizeof bits);
    // Ascending order of floats: flip every bit of a negative, only the sign of a positive.
    const std::uint32_t ascending = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    // -0 and +0 compare equal: give them one key.
    const std::uint32_t key = ~ascending;
    return depth == 0.0f ? ~(0x80000000u) : key;
}

} // namespace

std::uint32_t DepthSortCallback::backToFrontKey(float depth)
{
    return descendingKey(depth);
}

void DepthSortCallback::sortBackToFront(osgUtil::RenderBin::RenderLeafList &leaves)
{
    const size_t count = leaves.size();
    if (count < 2)
        return;
    using Entry = std::pair<std::uint32_t, osgUtil::RenderLeaf *>;
    std::vector<Entry> entries(count);
    std::vector<Entry> scratch(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = {descendingKey(leaves[i]->_depth), leaves[i]};
    // Least significant digit first, 11 bits a pass: three stable counting passes.
    constexpr int Bits = 11;
    constexpr std::uint32_t Buckets = 1u << Bits;
    std::vector<size_t> counts(Buckets);
    for (int shift = 0; shift < 32; shift += Bits) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const Entry &e : entries)
            ++counts[(e.first >> shift) & (Buckets - 1)];
        // A digit all keys share needs no pass.
        if (counts[(entries[0].first >> shift) & (Buckets - 1)] == count)
            continue;
        size_t sum = 0;
        for (size_t &c : counts) {
            const size_t here = c;
            c = sum;
            sum += here;
        }
        for (const Entry &e : entries)
            scratch[counts[(e.first >> shift) & (Buckets - 1)]++] = e;
        entries.swap(scratch);
    }
    for (size_t i = 0; i < count; ++i)
        leaves[i] = entries[i].second;
}

void DepthSortCallback::sortImplementation(osgUtil::RenderBin *bin)
{
    bin->copyLeavesFromStateGraphListToRenderLeafList();
    sortBackToFront(bin->getRenderLeafList());
}

} // namespace Vwr
