/*
 * Deletes one stored node's row, after checking that the connection is open and that node and
 * graph are both marked as stored.
 */
#include "model/NodeDAO.h"

#include "data/Graph.h"
#include "data/Node.h"
#include "model/QueryWatchdog.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Model {

// A row that is already gone still counts as success, because the number of deleted rows is not
// examined. The node's own stored flag is left as it was.
bool NodeDAO::removeNode(Data::Node *node, QSqlDatabase *conn)
{
    if (!conn || !conn->isOpen()) {
        qDebug() << "[Model::NodeDAO::removeNode] Connection to DB not opened.";
        return false;
    }
    if (!node) {
        qDebug() << "[Model::NodeDAO::removeNode] Invalid parameter - node is NULL.";
        return false;
    }
    Data::Graph *graph = node->getGraph();
    if (!graph) {
        qDebug() << "[Model::NodeDAO::removeNode] Node does not have graph.";
        return false;
    }
    if (!node->isInDB() || !graph->isInDB())
        return false;

    // Declared before the query so that it is destroyed after it, keeping the query's cleanup
    // within the bound too.
    const QueryWatchdog::Scope bounded(*conn);
    QSqlQuery query(*conn);
    query.prepare(
        QStringLiteral("DELETE FROM nodes WHERE graph_id = :graph_id AND node_id = :node_id"));
    query.bindValue(QStringLiteral(":graph_id"), graph->getId());
    query.bindValue(QStringLiteral(":node_id"), node->getId());
    if (!query.exec()) {
        qDebug() << "[Model::NodeDAO::removeNode] Could not perform query on DB: "
                 << query.lastError().databaseText();
        return false;
    }
    return true;
}

} // namespace Model
