/*
 * Holds nodes and edges in plain lists, with ids and data in side lists that cost nothing while no
 * element needs them. A side list is either empty or exactly as long as its element list, so the
 * same index serves both; every way of adding elements here keeps to that. appendNode() and
 * appendEdge() add one element, while appendParts() joins whole documents by sizing the lists once
 * and moving each part into its own range. Keys have to be renumbered in the parts before they are
 * joined, as joining moves the data unchanged.
 */
#include "manager/GraphMLDocument.h"

#include "data/ParallelChunks.h"

#include <algorithm>
#include <utility>

namespace Manager {

namespace {

// Appends value to list, which is empty until the first element that needs it: then it is
// filled up for the elements before (count in all) with what they had.
template <typename Value, typename Earlier>
void appendSparse(QVector<Value> &list, qsizetype count, Value value, bool needed, Earlier earlier)
{
    // Only the first needed value starts the list; from then on each value is appended, needed or
    // not, to keep the indexes aligned. If three nodes have their id as name and the fourth does
    // not, the list gets the three names and then the fourth id.
    if (list.isEmpty()) {
        if (!needed)
            return;
        list.reserve(count + 1);
        for (qsizetype i = 0; i < count; ++i)
            list.append(earlier(i));
    }
    list.append(std::move(value));
}

} // namespace

const QVector<Data::DataValue> &GraphMLDocument::at(const QVector<QVector<Data::DataValue>> &list,
                                                    qsizetype i)
{
    // Returned by reference when no element has data, so it has to outlive the call. With a list
    // in use, i must be within it.
    static const QVector<Data::DataValue> none;
    return list.isEmpty() ? none : list.at(i);
}

void GraphMLDocument::appendNode(GraphMLNode node, const QString &id, QVector<Data::DataValue> data)
{
    const qsizetype count = nodes.size();
    // Compared before node is moved away. A node whose id equals its name needs no entry, and the
    // name stands in for the id of earlier nodes if a list is started later.
    const bool idIsName = id == node.name;
    nodes.append(std::move(node));
    appendSparse(nodeIdList, count, id, !idIsName,
                 [this](qsizetype i) { return nodes.at(i).name; });
    // Taken before the call, because data is moved from there and the order in which arguments are
    // evaluated is not fixed.
    const bool hasData = !data.isEmpty();
    appendSparse(nodeDataList, count, std::move(data), hasData,
                 [](qsizetype) { return QVector<Data::DataValue>(); });
}

void GraphMLDocument::appendEdge(GraphMLEdge edge, const QString &id, QVector<Data::DataValue> data)
{
    const qsizetype count = edges.size();
    edges.append(std::move(edge));
    // A null id means the edge has none; an empty id that is not null still starts the list.
    appendSparse(edgeIdList, count, id, !id.isNull(), [](qsizetype) { return QString(); });
    const bool hasData = !data.isEmpty();
    appendSparse(edgeDataList, count, std::move(data), hasData,
                 [](qsizetype) { return QVector<Data::DataValue>(); });
}

bool GraphMLDocument::nodeGeometry(qsizetype i, QPointF *centre) const
{
    // centre is written only when true is returned; otherwise it keeps the caller's value.
    const auto found = nodeGeometries.constFind(i);
    if (found == nodeGeometries.constEnd())
        return false;
    *centre = found.value();
    return true;
}

void GraphMLDocument::setNodeGeometry(qsizetype i, QPointF centre)
{
    nodeGeometries.insert(i, centre);
}

void GraphMLDocument::renumberKeys(const std::vector<int> &keyOf)
{
    // keyOf is indexed by the old key, so each stored key must lie within it. Run it once per
    // table: afterwards the values hold new keys, which a second run would take for old ones.
    for (QVector<QVector<Data::DataValue>> *list : {&nodeDataList, &edgeDataList}) {
        for (QVector<Data::DataValue> &data : *list) {
            for (Data::DataValue &value : data)
                value.key = keyOf[size_t(value.key)];
        }
    }
}

void GraphMLDocument::appendParts(const std::vector<GraphMLDocument *> &parts)
{
    const size_t count = parts.size();
    std::vector<qsizetype> nodesAt(count);
    std::vector<qsizetype> edgesAt(count);
    qsizetype nodeTotal = nodes.size();
    qsizetype edgeTotal = edges.size();
    // A sparse list is needed once any part needs it.
    bool nodeIds = !nodeIdList.isEmpty();
    bool nodeData = !nodeDataList.isEmpty();
    bool edgeIds = !edgeIdList.isEmpty();
    bool edgeData = !edgeDataList.isEmpty();
    for (size_t p = 0; p < count; ++p) {
        const GraphMLDocument &part = *parts[p];
        // Each part starts where the elements before it end: with 2 nodes here and parts of 3 and
        // 4, the starts are 2 and 5 and the total is 9.
        nodesAt[p] = nodeTotal;
        edgesAt[p] = edgeTotal;
        nodeTotal += part.nodes.size();
        edgeTotal += part.edges.size();
        nodeIds = nodeIds || !part.nodeIdList.isEmpty();
        nodeData = nodeData || !part.nodeDataList.isEmpty();
        edgeIds = edgeIds || !part.edgeIdList.isEmpty();
        edgeData = edgeData || !part.edgeDataList.isEmpty();
        nodeItemCount += part.nodeItemCount;
        edgeItemCount += part.edgeItemCount;
    }
    // The elements already here get what they had in a list that was not needed before.
    if (nodeIds && nodeIdList.isEmpty()) {
        // Must happen before nodes grows below, or the new, still empty nodes would add names as
        // well.
        for (const GraphMLNode &node : std::as_const(nodes))
            nodeIdList.append(node.name);
    }
    if (nodeData && nodeDataList.isEmpty())
        nodeDataList.resize(nodes.size());
    if (edgeIds && edgeIdList.isEmpty())
        edgeIdList.resize(edges.size());
    if (edgeData && edgeDataList.isEmpty())
        edgeDataList.resize(edges.size());
    // The lists get their final size before any part is moved, so the threads only assign to
    // existing elements and nothing is reallocated under them.
    nodes.resize(nodeTotal);
    edges.resize(edgeTotal);
    if (nodeIds)
        nodeIdList.resize(nodeTotal);
    if (nodeData)
        nodeDataList.resize(nodeTotal);
    if (edgeIds)
        edgeIdList.resize(edgeTotal);
    if (edgeData)
        edgeDataList.resize(edgeTotal);
    // Taken here, on one thread: the lists are not shared, so nothing detaches later.
    GraphMLNode *nodeOut = nodes.data();
    GraphMLEdge *edgeOut = edges.data();
    QString *nodeIdOut = nodeIds ? nodeIdList.data() : nullptr;
    QVector<Data::DataValue> *nodeDataOut = nodeData ? nodeDataList.data() : nullptr;
    QString *edgeIdOut = edgeIds ? edgeIdList.data() : nullptr;
    QVector<Data::DataValue> *edgeDataOut = edgeData ? edgeDataList.data() : nullptr;

    // Each part is moved by one thread, into a stretch of its own.
    const size_t threads =
        std::max<size_t>(1, std::min<size_t>(count, Data::usefulThreads(size_t(edgeTotal), 16)));
    Data::forEachTaken(threads, count, [&](size_t p) {
        GraphMLDocument &part = *parts[p];
        GraphMLNode *partNodes = part.nodes.data();
        for (qsizetype i = 0; i < part.nodes.size(); ++i) {
            const qsizetype at = nodesAt[p] + i;
            if (nodeIdOut) {
                // A part without an id list has ids equal to its names. The name is copied here,
                // so this has to come before the node itself is moved out below.
                nodeIdOut[at] =
                    part.nodeIdList.isEmpty() ? partNodes[i].name : std::move(part.nodeIdList[i]);
            }
            // If the part has no data list, the empty entry made by the resize is already right.
            if (nodeDataOut && !part.nodeDataList.isEmpty())
                nodeDataOut[at] = std::move(part.nodeDataList[i]);
            nodeOut[at] = std::move(partNodes[i]);
        }
        GraphMLEdge *partEdges = part.edges.data();
        for (qsizetype i = 0; i < part.edges.size(); ++i) {
            const qsizetype at = edgesAt[p] + i;
            if (edgeIdOut && !part.edgeIdList.isEmpty())
                edgeIdOut[at] = std::move(part.edgeIdList[i]);
            if (edgeDataOut && !part.edgeDataList.isEmpty())
                edgeDataOut[at] = std::move(part.edgeDataList[i]);
            edgeOut[at] = std::move(partEdges[i]);
        }
        // Drops the emptied lists on the thread that moved them, leaving little for the loop below
        // to free.
        part.nodes = QVector<GraphMLNode>();
        part.edges = QVector<GraphMLEdge>();
        part.nodeIdList = QVector<QString>();
        part.nodeDataList = QVector<QVector<Data::DataValue>>();
        part.edgeIdList = QVector<QString>();
        part.edgeDataList = QVector<QVector<Data::DataValue>>();
    });
    // The geometries share one container, so they are added on one thread after the others are
    // done. Keys move with their nodes: node 1 of a part that starts at 5 becomes 6. Each part
    // ends up as an empty document.
    for (size_t p = 0; p < count; ++p) {
        GraphMLDocument &part = *parts[p];
        for (auto at = part.nodeGeometries.constBegin(); at != part.nodeGeometries.constEnd(); ++at)
            nodeGeometries.insert(nodesAt[p] + at.key(), at.value());
        *parts[p] = GraphMLDocument();
    }
}

} // namespace Manager
