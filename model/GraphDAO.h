#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

class QSqlDatabase;

namespace Data {
class Graph;
}

namespace Model {

// Stores graphs in the "graphs" table and lists them back. Stateless: never instantiated.
class GraphDAO
{
public:
    GraphDAO() = delete;

    // Inserts a new graph row and returns a new graph (owned by the caller) with the
    // generated id, marked as stored and holding conn. Null when conn is null or not open,
    // or the insert failed (logged).
    static Data::Graph *addGraph(const QString &graphName, QSqlDatabase *conn);

    // Stores an existing graph: gives it the generated id and marks it stored. True without a
    // statement when it is stored already; false (logged) when conn is not open, graph is
    // null or the insert failed.
    static bool addGraph(Data::Graph *graph, QSqlDatabase *conn);

    // Every stored graph by id, with its layout and element counters, as new graphs owned by
    // the caller. On failure (conn not open, query failed) *error is set and the map is
    // empty; an empty database gives an empty map without error.
    static QMap<qlonglong, Data::Graph *> getGraphs(QSqlDatabase *conn, bool *error);
};

} // namespace Model
