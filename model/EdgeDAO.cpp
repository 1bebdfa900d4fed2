/*
 * Deletes one edge row, found by graph id and edge id together. The checks come first, so a
 * refused call sends no statement to the server.
 */
#include "model/EdgeDAO.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "model/QueryWatchdog.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Model {

bool EdgeDAO::removeEdge(Data::Edge *edge, QSqlDatabase *conn)
{
    if (!conn || !conn->isOpen()) {
        qDebug() << "[Model::EdgeDAO::removeEdge] Connection to DB not opened.";
        return false;
    }
    if (!edge) {
        qDebug() << "[Model::EdgeDAO::removeEdge] Invalid parameter - edge is NULL.";
        return false;
    }
    Data::Graph *graph = edge->getGraph();
    if (!graph) {
        qDebug() << "[Model::EdgeDAO::removeEdge] Edge does not have graph assigned.";
        return false;
    }
    // Having no row is an ordinary state for an edge, hence no log line. The caller gets the same
    // false as for a failed delete.
    if (!edge->isInDB())
        return false;

    const QueryWatchdog::Scope bounded(*conn);
    QSqlQuery query(*conn);
    query.prepare(
        QStringLiteral("DELETE FROM edges WHERE graph_id = :graph_id AND edge_id = :edge_id"));
    query.bindValue(QStringLiteral(":graph_id"), graph->getId());
    query.bindValue(QStringLiteral(":edge_id"), edge->getId());
    // A DELETE that matches no row still succeeds, so true means that the statement ran, not that
    // a row was there. The edge's own stored flag is not changed here.
    if (!query.exec()) {
        qDebug() << "[Model::EdgeDAO::removeEdge] Could not perform query on DB: "
                 << query.lastError().databaseText();
        return false;
    }
    return true;
}

} // namespace Model
