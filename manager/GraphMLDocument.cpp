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

} // namespace Manager
