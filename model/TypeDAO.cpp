#include "model/TypeDAO.h"

#include "data/Graph.h"
#include "data/Type.h"
#include "model/QueryWatchdog.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Model {

bool TypeDAO::removeType(Data::Type *type, QSqlDatabase *conn)
{
    if (!conn || !conn->isOpen()) {
        qDebug() << "[Model::TypeDAO::removeType] Connection to DB not opened.";
        return false;
    }
    if (!type) {
        qDebug() << "[Model::TypeDAO::removeType] Invalid parameter - type is NULL.";
        return false;
    }
    Data::Graph *graph = type->getGraph();
    if (!graph) {
        qDebug() << "[Model::TypeDAO::removeType] Type does not have graph.";
        return false;
    }
    // Nothing was ever stored for it, so there is nothing to delete: removing it succeeds.
    if (!type->isInDB() || !graph->isInDB())
        return true;

    // Types share the graph's element id sequence, so (graph_id, type_id) is the key, as for
    // nodes and edges.
    const QueryWatchdog::Scope bounded(*conn);
    QSqlQuery query(*conn);
    query.prepare(
        QStringLiteral("DELETE FROM types WHERE graph_id = :graph_id AND type_id = :type_id"));
    query.bindValue(QStringLiteral(":graph_id"), graph->getId());
    query.bindValue(QStringLiteral(":type_id"), type->getId());
    if (!query.exec()) {
        qDebug() << "[Model::TypeDAO::removeType] Could not perform query on DB: "
                 << query.lastError().databaseText();
        return false;
    }
    return true;
}

} // namespace Model
