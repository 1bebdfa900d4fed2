/*
 * Stores new graphs and lists the stored ones. Both ways of adding run the same insert and take
 * the id from the row it returns: one builds a graph object around it, the other writes it into an
 * object the caller already has. Statements need a connection that is already open and run inside
 * a QueryWatchdog scope. Failures are logged and show in the return value or, for the list, in the
 * error flag.
 */
#include "model/GraphDAO.h"

#include "data/Graph.h"
#include "model/QueryWatchdog.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Model {

namespace {

// RETURNING makes the insert yield a row, so exec is followed by next() to reach the new id. No
// second query is needed, which another client's insert could upset.
const char *const insertGraph =
    "INSERT INTO graphs (graph_name) VALUES (:graph_name) RETURNING graph_id";

// Nodes and edges share one highest element id: with node ids up to 40 and edge ids up to 57,
// ele_id is 57. The outer joins keep graphs that have no elements or no layouts, whose missing
// maximum becomes 0. The joins can repeat rows, which MAX tolerates but a COUNT or SUM added here
// would not. getGraphs reads the columns by position, so their order must stay.
const char *const selectGraphs =
    "SELECT g.graph_id, g.graph_name, (CASE WHEN MAX(l.layout_id) IS NOT NULL THEN "
    "MAX(l.layout_id) ELSE 0 END) AS layout_id, (CASE WHEN MAX(ele_id) IS NOT NULL THEN "
    "MAX(ele_id) ELSE 0 END) AS ele_id FROM ((SELECT MAX(node_id) AS ele_id, graph_id FROM "
    "nodes GROUP BY graph_id) UNION ALL (SELECT MAX(edge_id) AS ele_id, graph_id FROM edges "
    "GROUP BY graph_id)) AS foo RIGHT JOIN graphs AS g ON g.graph_id = foo.graph_id LEFT JOIN "
    "layouts AS l ON l.graph_id = g.graph_id GROUP BY g.graph_id, g.graph_name";

// A null handle counts as closed, so conn may be dereferenced once this has returned true.
bool isOpen(const QSqlDatabase *conn)
{
    return conn && conn->isOpen();
}

} // namespace

Data::Graph *GraphDAO::addGraph(const QString &graphName, QSqlDatabase *conn)
{
    if (!isOpen(conn)) {
        qDebug() << "[Model::GraphDAO::addGraph] Connection to DB not opened.";
        return nullptr;
    }

    const QueryWatchdog::Scope bounded(*conn);
    QSqlQuery query(*conn);
    query.prepare(QLatin1String(insertGraph));
    query.bindValue(QStringLiteral(":graph_name"), graphName);
    if (!query.exec()) {
        qDebug() << "[Model::GraphDAO::addGraph] Could not perform query on DB: "
                 << query.lastError().databaseText();
        return nullptr;
    }
    if (!query.next()) {
        qDebug() << "[Model::GraphDAO::addGraph] Graph was not added to DB: " << query.lastQuery();
        return nullptr;
    }

    // Created only after the row exists, so the failure paths above have nothing to free. The
    // zeros take the places that getGraphs fills with the highest layout and element ids, as a new
    // graph has neither yet.
    auto *graph = new Data::Graph(query.value(0).toLongLong(), graphName, 0, 0, conn);
    graph->setIsInDB(true);
    qDebug() << "[Model::GraphDAO::addGraph] Graph was added to DB: " << graph->toString();
    return graph;
}

bool GraphDAO::addGraph(Data::Graph *graph, QSqlDatabase *conn)
{
    if (!isOpen(conn)) {
        qDebug() << "[Model::GraphDAO::addGraph] Connection to DB not opened.";
        return false;
    }
    if (!graph) {
        qDebug() << "[Model::GraphDAO::addGraph] Invalid parameter - graph is NULL";
        return false;
    }
    // Adding a stored graph again succeeds without a second row and leaves its id alone.
    if (graph->isInDB())
        return true;

    const QueryWatchdog::Scope bounded(*conn);
    QSqlQuery query(*conn);
    query.prepare(QLatin1String(insertGraph));
    query.bindValue(QStringLiteral(":graph_name"), graph->getName());
    if (!query.exec()) {
        qDebug() << "[Model::GraphDAO::addGraph] Could not perform query on DB: "
                 << query.lastError().databaseText();
        return false;
    }
    if (!query.next()) {
        qDebug() << "[Model::GraphDAO::addGraph] Graph was not added to DB: " << query.lastQuery();
        return false;
    }

    // Id and flag change together and only once the row came back, so a failed insert leaves the
    // graph as it was.
    graph->setId(query.value(0).toLongLong());
    graph->setIsInDB(true);
    qDebug() << "[Model::GraphDAO::addGraph] Graph was added to DB and it's ID was set to: "
             << graph->getId();
    return true;
}

// An empty map can mean no stored graphs or a failure; only error tells them apart.
QMap<qlonglong, Data::Graph *> GraphDAO::getGraphs(QSqlDatabase *conn, bool *error)
{
    QMap<qlonglong, Data::Graph *> result;
    bool failed = false;
    if (!isOpen(conn)) {
        qDebug() << "[Model::GraphDAO::getGraphs] Connection to DB not opened.";
        failed = true;
    } else {
        const QueryWatchdog::Scope bounded(*conn);
        QSqlQuery query(*conn);
        query.prepare(QLatin1String(selectGraphs));
        if (!query.exec()) {
            qDebug() << "[Model::GraphDAO::getGraphs] Could not perform query on DB: "
                     << query.lastError().databaseText();
            failed = true;
        } else {
            while (query.next()) {
                const qlonglong id = query.value(0).toLongLong();
                // QMap does not delete the pointers it holds, so the graphs outlive the map and
                // have to be freed separately.
                result.insert(id, new Data::Graph(id, query.value(1).toString(),
                                                  query.value(2).toLongLong(),
                                                  query.value(3).toLongLong(), conn));
            }
        }
    }
    // Written on success too, so the caller need not preset it; null is accepted from a caller
    // that does not ask.
    if (error)
        *error = failed;
    return result;
}

} // namespace Model
