#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

class QSqlDatabase;

namespace Data {
class Graph;
}

namespace Model {

// One stored layout of a stored graph, as the Open from Database list shows it.
struct StoredLayout
{
    qlonglong graphId = 0;
    QString graphName;
    qlonglong nodeCount = 0;
    qlonglong edgeCount = 0;
    qlonglong layoutId = 0;
    QString layoutName;
    QDateTime storedAt;
};

// Stores whole graphs with their layouts on the server and lists and deletes what is stored
// (sql/graph-store.sql, which it applies first when the database lacks it). Every store is
// one transaction of bulk statements (rows travel as bound arrays expanded by unnest()), so
// a reader sees a graph or layout whole or not at all, two viewers saving at once never mix
// their rows, and a cancelled or broken save leaves the database as it was.
// Used from the thread that owns the connection.
class GraphStoreDAO
{
public:
    // Called between statements with a percentage; returning false cancels the store.
    using Progress = std::function<bool(int percent)>;

    enum class Outcome { Stored, Cancelled, GraphDeleted, Failed };

    struct StoreResult
    {
        Outcome outcome = Outcome::Failed;
        qlonglong graphId = 0;
        qlonglong layoutId = 0;
        // The server's reason when the store failed.
        QString error;
    };

    // Rows per bulk statement: big enough that round trips do not count, small enough that
    // Cancel and the progress window answer within a fraction of a second.
    static constexpr int DefaultBatchRows = 50000;
    // The bound on each statement of a whole-graph store or read, in seconds: wider than the
    // connection's bound for single statements, since one batch of a big graph may need it.
    static constexpr int WholeGraphStatementSeconds = 120;
    // Another batch size (at least 1), for tests that need many statements from few rows.
    static void setBatchRows(int rows);
    static int getBatchRows();

    // Stores graph's current state as a new layout named layoutName: the drawn positions (in
    // layout units), fixed flags and colours of its nodes, edge colours that differ from
    // their type's, and the meta nodes and meta edges. A graph whose elements are not stored
    // yet is stored whole first (its nodes, edges, types and names): into its own row when it
    // has one (graphs made while connected do), into a new row otherwise, whose id it then
    // takes. A stored graph whose row another viewer deleted gives GraphDeleted. Nothing in
    // memory changes unless the store was committed.
    static StoreResult storeGraph(Data::Graph *graph, const QString &layoutName, QSqlDatabase *conn,
                                  const Progress &progress = Progress());

    // Every stored layout of every stored graph, newest first. Empty with error set (may be
    // null) when the connection is not open or the query failed.
    static QVector<StoredLayout> listLayouts(QSqlDatabase *conn, bool *error = nullptr);

    // Whether the graph's elements are stored (so that a save adds only a layout).
    static bool isStored(const Data::Graph *graph, QSqlDatabase *conn);

    // Delete a stored graph with all its layouts, or one layout. False (and a debug line)
    // when the statement failed; true also when there was nothing to delete.
    static bool removeGraph(qlonglong graphId, QSqlDatabase *conn);
    static bool removeLayout(qlonglong layoutId, QSqlDatabase *conn);
};

} // namespace Model
