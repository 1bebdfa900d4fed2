#include "viewer/DrawCallCount.h"

#include <osgUtil/RenderBin>
#include <osgUtil/StateGraph>

namespace Vwr {

std::size_t DrawCallCount::of(const osgUtil::RenderBin *bin)
{
    if (!bin)
        return 0;
    // A depth-sorted bin holds its leaves in the leaf list once sorted, the others in
    // their state graphs.
    std::size_t count = bin->getRenderLeafList().size();
    for (const osgUtil::StateGraph *graph : bin->getStateGraphList())
        count += graph->_leaves.size();
    for (const auto &entry : bin->getRenderBinList())
        count += of(entry.second.get());
    return count;
}

} // namespace Vwr
