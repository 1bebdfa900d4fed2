/*
 * Inserts layout rows for a graph and reads them back as Data::GraphLayout objects. Both methods
 * check the connection and the graph first, then run one prepared statement under a QueryWatchdog
 * scope and build the objects from the ids it yields. addLayout may first store the graph through
 * GraphDAO, because the layout row needs the graph's id. Failures are logged and reported as null
 * or through the error flag.
 */
#include "model/GraphLayoutDAO.h"

#include "data/Graph.h"
#include "data/GraphLayout.h"
#include "model/GraphDAO.h"
#include "model/QueryWatchdog.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Model {

Data::GraphLayout *GraphLayoutDAO::addLayout(const QString &layoutName, Data::Graph *graph,
                                             QSqlDatabase *conn)
{
    if (!conn || !conn->isOpen()) {
        qDebug() << "[Model::GraphLayoutDAO::addLayout] Connection to DB not opened.";
        return nullptr;
    }
    if (!graph) {
        qDebug() << "[Model::GraphLayoutDAO::addLayout] Invalid parameter - graph is NULL";
        return nullptr;
    }
    // A layout row refers to its graph's row, so an unsaved graph is stored first.
    if (!graph->isInDB() && !GraphDAO::addGraph(graph, conn)) {
        qDebug() << "[Model::GraphLayoutDAO::addType] Could not insert GraphLayout in DB. "
                    "Graph is not in DB.";
        return nullptr;
    }

    // Declared before the query, so it is destroyed after it and spans both the statement and the
    // reading of its result.
    const QueryWatchdog::Scope bounded(*conn);
    QSqlQuery query(*conn);
    query.prepare(QStringLiteral("INSERT INTO layouts (layout_name, graph_id) VALUES "
                                 "(:layout_name,:graph_id) RETURNING layout_id"));
    query.bindValue(QStringLiteral(":layout_name"), layoutName);
    query.bindValue(QStringLiteral(":graph_id"), graph->getId());
    if (!query.exec()) {
        qDebug() << "[Model::GraphLayoutDAO::addLayout] Could not perform query on DB: "
                 << query.lastError().databaseText();
        return nullptr;
    }
    // RETURNING makes the insert yield a row, so without one there is no generated id to build a
    // layout from.
    if (!query.next()) {
        qDebug() << "[Model::GraphLayoutDAO::addLayout] GraphLayout was not added to DB: "
                 << query.lastQuery();
        return nullptr;
    }

    auto *layout = new Data::GraphLayout(query.value(0).toLongLong(), graph, layoutName, conn);
    layout->setIsInDB(true);
    qDebug() << "[Model::GraphLayoutDAO::addLayout] GraphLayout was added to DB: "
             << layout->toString();
    return layout;
}

QMap<qlonglong, Data::GraphLayout *> GraphLayoutDAO::getLayouts(Data::Graph *graph,
                                                                QSqlDatabase *conn, bool *error)
{
    QMap<qlonglong, Data::GraphLayout *> result;
    // Reset first, so a true left by an earlier call does not survive a success. error may be
    // null, hence the check before each write.
    if (error)
        *error = false;
    if (!conn || !conn->isOpen()) {
        qDebug() << "[Model::GraphLayoutDAO::getLayouts] Connection to DB not opened.";
        if (error)
            *error = true;
        return result;
    }
    if (!graph) {
        qDebug() << "[Model::GraphLayoutDAO::getLayouts] Invalid parameter - graph is NULL";
        if (error)
            *error = true;
        return result;
    }
    // An unsaved graph has no row that layouts could refer to, so the empty map is the full answer
    // and error stays false.
    if (!graph->isInDB())
        return result;

    const QueryWatchdog::Scope bounded(*conn);
    QSqlQuery query(*conn);
    query.prepare(
        QStringLiteral("SELECT layout_id, layout_name FROM layouts WHERE graph_id = :graph_id"));
    query.bindValue(QStringLiteral(":graph_id"), graph->getId());
    if (!query.exec()) {
        qDebug() << "[Model::GraphLayoutDAO::getLayouts] Could not perform query on DB: "
                 << query.lastError().databaseText();
        if (error)
            *error = true;
        return result;
    }
    while (query.next()) {
        const qlonglong id = query.value(0).toLongLong();
        result.insert(id, new Data::GraphLayout(id, graph, query.value(1).toString(), conn));
    }
    return result;
}

} // namespace Model
