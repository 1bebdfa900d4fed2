#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

class QSqlDatabase;

namespace Data {
class Graph;
class GraphLayout;
} // namespace Data

namespace Model {

// Stores layouts in the "layouts" table and lists a graph's layouts. Stateless.
class GraphLayoutDAO
{
public:
    GraphLayoutDAO() = delete;

    // Inserts a layout row for graph (storing the graph first when it is not stored yet) and
    // returns a new layout marked as stored. Null (logged) when conn is not open, graph is
    // null, the graph could not be stored or the insert failed.
    static Data::GraphLayout *addLayout(const QString &layoutName, Data::Graph *graph,
                                        QSqlDatabase *conn);

    // The stored layouts of graph by id, as new layouts. Empty without error for a graph that
    // is not stored; empty with *error set when conn is not open, graph is null or the query
    // failed.
    static QMap<qlonglong, Data::GraphLayout *> getLayouts(Data::Graph *graph, QSqlDatabase *conn,
                                                           bool *error);
};

} // namespace Model
