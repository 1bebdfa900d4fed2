#pragma once

#include <QList>
#include <QtGlobal>

#include <osg/ref_ptr>

#include <cstdint>
#include <memory>

namespace Data {

class Edge;

// The edges incident to one node, by id: a sorted array of edge references, 16 bytes plus
// one pointer per edge, where a map took a tree node of 48 bytes per edge. Read like the map
// it replaced (iteration in id order yields the edges; value, contains, keys, values). An
// edge keeps its id for life, which keeps the order. Not thread-safe: one writer at a time.
class NodeEdges
{
public:
    using const_iterator = const osg::ref_ptr<Data::Edge> *;

    NodeEdges() = default;
    NodeEdges(const NodeEdges &) = delete;
    NodeEdges &operator=(const NodeEdges &) = delete;

    // Adds edge under its id, replacing an edge of the same id (as a map's insert does).
    // Edges mostly come in the order of their growing ids: such an edge goes last at once.
    void insert(const osg::ref_ptr<Data::Edge> &edge);
    // Removes edge itself; another edge object under the same id stays. False when absent.
    bool remove(const Data::Edge *edge);
    void clear();

    const_iterator begin() const { return items.get(); }
    const_iterator end() const { return items.get() + count; }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    qsizetype size() const { return qsizetype(count); }
    bool isEmpty() const { return count == 0; }

    // The edge of that id; null when there is none.
    osg::ref_ptr<Data::Edge> value(qlonglong id) const;
    bool contains(qlonglong id) const;
    // Ids and edges in id order.
    QList<qlonglong> keys() const;
    QList<osg::ref_ptr<Data::Edge>> values() const;

private:
    // The first position whose edge id is not below id.
    std::uint32_t lowerBound(qlonglong id) const;
    void grow();

    std::unique_ptr<osg::ref_ptr<Data::Edge>[]> items;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
};

} // namespace Data
