#include "data/NodeEdges.h"

#include "data/Edge.h"

#include <algorithm>
#include <utility>

namespace Data {

std::uint32_t NodeEdges::lowerBound(qlonglong id) const
{
    const osg::ref_ptr<Data::Edge> *found = std::lower_bound(
        begin(), end(), id,
        [](const osg::ref_ptr<Data::Edge> &edge, qlonglong key) { return edge->getId() < key; });
    return std::uint32_t(found - begin());
}

void NodeEdges::grow()
{
    // Most nodes have a handful of edges: small steps first, then by half again, so that
    // the slack stays small for the many and the copies few for the hubs.
    const std::uint32_t wanted = capacity < 4 ? capacity + 2 : capacity + capacity / 2;
    std::unique_ptr<osg::ref_ptr<Data::Edge>[]> larger(new osg::ref_ptr<Data::Edge>[wanted]);
    std::move(items.get(), items.get() + count, larger.get());
    items = std::move(larger);
    capacity = wanted;
}

void NodeEdges::insert(const osg::ref_ptr<Data::Edge> &edge)
{
    if (!edge.valid())
        return;
    const qlonglong id = edge->getId();
    const std::uint32_t at = count == 0 || items[count - 1]->getId() < id ? count : lowerBound(id);
    if (at < count && items[at]->getId() == id) {
        items[at] = edge;
        return;
    }
    if (count == capacity)
        grow();
    std::move_backward(items.get() + at, items.get() + count, items.get() + count + 1);
    items[at] = edge;
    ++count;
}

bool NodeEdges::remove(const Data::Edge *edge)
{
    if (!edge || count == 0)
        return false;
    const std::uint32_t at = lowerBound(edge->getId());
    if (at >= count || items[at].get() != edge)
        return false;
    // Let go of only once the array is closed up: the edge may hold the last reference to
    // the owner of this list.
    const osg::ref_ptr<Data::Edge> held = std::move(items[at]);
    std::move(items.get() + at + 1, items.get() + count, items.get() + at);
    --count;
    items[count] = nullptr;
    if (count == 0) {
        items.reset();
        capacity = 0;
    }
    return true;
}

void NodeEdges::clear()
{
    // Emptied before the edges go: an edge let go of may take the last reference to its end
    // nodes, the owner of this list among them.
    std::unique_ptr<osg::ref_ptr<Data::Edge>[]> old = std::move(items);
    count = 0;
    capacity = 0;
    old.reset();
}

osg::ref_ptr<Data::Edge> NodeEdges::value(qlonglong id) const
{
    const std::uint32_t at = lowerBound(id);
    if (at < count && items[at]->getId() == id)
        return items[at];
    return nullptr;
}

bool NodeEdges::contains(qlonglong id) const
{
    const std::uint32_t at = lowerBound(id);
    return at < count && items[at]->getId() == id;
}

QList<qlonglong> NodeEdges::keys() const
{
    QList<qlonglong> ids;
    ids.reserve(size());
    for (const osg::ref_ptr<Data::Edge> &edge : *this)
        ids.append(edge->getId());
    return ids;
}

QList<osg::ref_ptr<Data::Edge>> NodeEdges::values() const
{
    QList<osg::ref_ptr<Data::Edge>> edges;
    edges.reserve(size());
    for (const osg::ref_ptr<Data::Edge> &edge : *this)
        edges.append(edge);
    return edges;
}

} // namespace Data
