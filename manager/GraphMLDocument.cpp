#include "manager/GraphMLDocument.h"

#include <utility>

namespace Manager {

namespace {

// Appends value to list, which is empty until the first element that needs it: then it is
// filled up for the elements before (count in all) with what they had.
template <typename Value, typename Earlier>
void appendSparse(QVector<Value> &list, qsizetype count, Value value, bool needed, Earlier earlier)
{
    if (list.isEmpty()) {
        if (!needed)
            return;
        list.reserve(count + 1);
        for (qsizetype i = 0; i < count; ++i)
            list.append(earlier(i));
    }
    list.append(std::move(value));
}

// Moves the sparse list of a part (count elements, empty when none needed it) behind list
// (count elements before), filling whichever is empty when the other is not.
template <typename Value, typename Earlier, typename PartEarlier>
void appendSparsePart(QVector<Value> &list, qsizetype count, QVector<Value> &&part,
                      qsizetype partCount, Earlier earlier, PartEarlier partEarlier)
{
    if (list.isEmpty() && part.isEmpty())
        return;
    if (list.isEmpty()) {
        list.reserve(count + partCount);
        for (qsizetype i = 0; i < count; ++i)
            list.append(earlier(i));
    }
    if (part.isEmpty()) {
        for (qsizetype i = 0; i < partCount; ++i)
            list.append(partEarlier(i));
        return;
    }
    for (Value &value : part)
        list.append(std::move(value));
    part = QVector<Value>();
}

} // namespace

const QVector<Data::DataValue> &GraphMLDocument::at(const QVector<QVector<Data::DataValue>> &list,
                                                    qsizetype i)
{
    static const QVector<Data::DataValue> none;
    return list.isEmpty() ? none : list.at(i);
}

void GraphMLDocument::appendNode(GraphMLNode node, const QString &id, QVector<Data::DataValue> data)
{
    const qsizetype count = nodes.size();
    const bool idIsName = id == node.name;
    nodes.append(std::move(node));
    appendSparse(nodeIdList, count, id, !idIsName,
                 [this](qsizetype i) { return nodes.at(i).name; });
    const bool hasData = !data.isEmpty();
    appendSparse(nodeDataList, count, std::move(data), hasData,
                 [](qsizetype) { return QVector<Data::DataValue>(); });
}

void GraphMLDocument::appendEdge(GraphMLEdge edge, const QString &id, QVector<Data::DataValue> data)
{
    const qsizetype count = edges.size();
    edges.append(std::move(edge));
    appendSparse(edgeIdList, count, id, !id.isNull(), [](qsizetype) { return QString(); });
    const bool hasData = !data.isEmpty();
    appendSparse(edgeDataList, count, std::move(data), hasData,
                 [](qsizetype) { return QVector<Data::DataValue>(); });
}

bool GraphMLDocument::nodeGeometry(qsizetype i, QPointF *centre) const
{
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
    for (QVector<QVector<Data::DataValue>> *list : {&nodeDataList, &edgeDataList}) {
        for (QVector<Data::DataValue> &data : *list) {
            for (Data::DataValue &value : data)
                value.key = keyOf[size_t(value.key)];
        }
    }
}

void GraphMLDocument::appendPart(GraphMLDocument &&part)
{
    const qsizetype nodeCount = nodes.size();
    const qsizetype edgeCount = edges.size();
    const qsizetype partNodes = part.nodes.size();
    const qsizetype partEdges = part.edges.size();
    const auto noData = [](qsizetype) { return QVector<Data::DataValue>(); };
    appendSparsePart(
        nodeIdList, nodeCount, std::move(part.nodeIdList), partNodes,
        [this](qsizetype i) { return nodes.at(i).name; },
        [&part](qsizetype i) { return part.nodes.at(i).name; });
    appendSparsePart(nodeDataList, nodeCount, std::move(part.nodeDataList), partNodes, noData,
                     noData);
    appendSparsePart(
        edgeIdList, edgeCount, std::move(part.edgeIdList), partEdges,
        [](qsizetype) { return QString(); }, [](qsizetype) { return QString(); });
    appendSparsePart(edgeDataList, edgeCount, std::move(part.edgeDataList), partEdges, noData,
                     noData);
    for (GraphMLNode &node : part.nodes)
        nodes.append(std::move(node));
    for (GraphMLEdge &edge : part.edges)
        edges.append(std::move(edge));
    for (auto at = part.nodeGeometries.constBegin(); at != part.nodeGeometries.constEnd(); ++at)
        nodeGeometries.insert(nodeCount + at.key(), at.value());
    nodeItemCount += part.nodeItemCount;
    edgeItemCount += part.edgeItemCount;
    part = GraphMLDocument();
}

} // namespace Manager
