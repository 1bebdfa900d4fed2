#pragma once

#include <QString>

#include <functional>

class QSqlDatabase;

namespace Data {
class Graph;
}

namespace Model {

// Reads a graph stored by GraphStoreDAO back into memory with one of its layouts: types with
// their settings, nodes and edges with their names and ids, and the layout's positions, fixed
// flags, colours, meta nodes and meta edges. All of it from one consistent snapshot, so a
// save or delete by another viewer at the same moment is seen whole or not at all.
class GraphStoreReader
{
public:
    // Called between statements with a percentage; returning false cancels.
    using Progress = std::function<bool(int percent)>;

    // A new graph owned by the caller, marked as stored and holding conn, with the layout
    // selected; null with the reason in error (may be null) when the graph or layout is not
    // stored (any more), a query failed or the read was cancelled.
    static Data::Graph *loadGraph(qlonglong graphId, qlonglong layoutId, QSqlDatabase *conn,
                                  QString *error = nullptr, const Progress &progress = Progress());
};

} // namespace Model
