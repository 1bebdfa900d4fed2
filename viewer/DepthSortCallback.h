#pragma once

#include <osgUtil/RenderBin>

#include <cstdint>
#include <utility>
#include <vector>

namespace Vwr {

// The back-to-front order of a depth-sorted render bin (deepest first, as
// osgUtil::RenderBin::sortBackToFront gives) by a radix sort on the depths copied out of the
// leaves: a large graph puts one leaf per node square into the transparent bin, and the
// comparison sort through the leaf pointers cost more than culling the squares. Leaves of
// equal depth keep the order they were added in.
class DepthSortCallback : public osgUtil::RenderBin::SortCallback
{
public:
    void sortImplementation(osgUtil::RenderBin *bin) override;

    // Sorts leaves deepest first; NaN depths go last. Exposed for tests.
    static void sortBackToFront(osgUtil::RenderBin::RenderLeafList &leaves);
    // The key whose ascending order is the back-to-front order of depths (NaN last).
    static std::uint32_t backToFrontKey(float depth);

protected:
    ~DepthSortCallback() override = default;
};

} // namespace Vwr
