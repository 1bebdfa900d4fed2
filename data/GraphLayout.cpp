/*
 * Holds a layout's identity and a map of meta settings that starts empty, so a key reads as a null
 * string until it is set.
 */
#include "data/GraphLayout.h"

#include "data/Graph.h"

namespace Data {

const QString GraphLayout::META_NODE_TYPE = QStringLiteral("META_NODE_TYPE");
const QString GraphLayout::META_EDGE_TYPE = QStringLiteral("META_EDGE_TYPE");

// Graph and connection are borrowed: the defaulted destructor frees the settings map but neither
// of them.
GraphLayout::GraphLayout(qlonglong layoutId, Data::Graph *owner, const QString &layoutName,
                         QSqlDatabase *connection)
    : graph(owner)
    , id(layoutId)
    , name(layoutName)
    , conn(connection)
    , metaSettings(std::make_unique<QMap<QString, QString>>())
{}

GraphLayout::~GraphLayout() = default;

QString GraphLayout::getMetaSetting(const QString &key) const
{
    return metaSettings->value(key);
}

void GraphLayout::setMetaSetting(const QString &key, const QString &value)
{
    metaSettings->insert(key, value);
}

void GraphLayout::removeMetaSetting(const QString &key)
{
    metaSettings->remove(key);
}

QString GraphLayout::toString() const
{
    // Without a graph the id printed is 0, as in "graph_id:0 layout_id:3 name:a".
    const qlonglong graphId = graph ? graph->getId() : 0;
    return "GraphLayout: graph_id:" + QString::number(graphId) + " layout_id:" + QString::number(id)
           + " name:" + name;
}

} // namespace Data
