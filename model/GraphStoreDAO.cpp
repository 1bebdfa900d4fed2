/*
 * Saves a graph and its layout in one transaction, and lists or deletes what was saved. storeGraph
 * checks the schema, locks or inserts the graph's row, then lets a Store object write the elements
 * (only while the row's stored_at is null) and a new layout. Store walks the graph and fills
 * BulkInsert columns, which go out as one statement when a batch is full or its table is done;
 * each flush also reports progress and may end in cancellation. stored_at marks finished rows, and
 * isStored and listLayouts rely on it. The graph object is updated only after the commit.
 */
#include "model/GraphStoreDAO.h"

#include "app/ConfigStore.h"
#include "data/AttributeKey.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "model/PgArray.h"
#include "model/SchemaMigration.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <vector>

namespace Model {

namespace {

// Shared by all stores in the process and read again at each step, so a change takes effect even
// in a store that is already running.
std::atomic<int> batchRows{GraphStoreDAO::DefaultBatchRows};

bool isOpen(const QSqlDatabase *conn)
{
    return conn && conn->isOpen();
}

// Prefers the database's own message and falls back to the general text when that one is empty, as
// it can be for an error raised on the client side.
QString errorOf(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// One bulk statement: its columns collect values row by row as array literals, and each
// flush sends the rows collected so far as one statement with the arrays bound.
class BulkInsert
{
public:
    // sql names the arrays :a0, :a1, ... in column order and may use :owner (bound to owner)
    // and :chunk (0 for the first statement, then counting up).
    BulkInsert(QSqlDatabase *connValue, const QString &sqlValue, int columns, qlonglong ownerValue)
        : conn(connValue)
        , sql(sqlValue)
        , arrays(size_t(columns))
        , owner(ownerValue)
    {}

    PgArray &operator[](int column) { return arrays[size_t(column)]; }
    // The first column stands for the whole batch, so it must get a value for each row and the
    // other columns must keep the same length: unnest() pads a shorter array with nulls instead of
    // failing.
    int rows() const { return arrays.empty() ? 0 : arrays[0].size(); }

    // Sends the collected rows and empties the columns for the next batch. An empty batch succeeds
    // without a statement and uses up no chunk number. The columns are cleared before exec(), so a
    // failed batch cannot be sent again and the caller has to give up the transaction.
    bool flush(QString *error)
    {
        if (rows() == 0)
            return true;
        QSqlQuery query(*conn);
        query.prepare(sql);
        query.bindValue(QStringLiteral(":owner"), owner);
        // Bound only when the statement has the placeholder; the tables with one row per element
        // have no chunk column. The number counts sent statements, so 120000 rows in batches of
        // 50000 become chunks 0, 1 and 2.
        if (sql.contains(QLatin1String(":chunk")))
            query.bindValue(QStringLiteral(":chunk"), chunk++);
        for (size_t i = 0; i < arrays.size(); ++i) {
            // The placeholder comes from the column's index: the third column is bound to :a2, so
            // the SQL must name its arrays in the order in which the columns are filled.
            query.bindValue(QStringLiteral(":a%1").arg(i), arrays[i].literal());
            arrays[i] = PgArray();
        }
        if (!query.exec()) {
            *error = errorOf(query);
            return false;
        }
        return true;
    }

private:
    QSqlDatabase *conn;
    QString sql;
    std::vector<PgArray> arrays;
    qlonglong owner;
    int chunk = 0;
};

// Fills four neighbouring columns with the colour's components in index order. With first = 5 they
// land in columns 5 to 8, which the SQL must list as r, g, b, a.
void addColor(BulkInsert &insert, int first, const osg::Vec4f &color)
{
    for (int i = 0; i < 4; ++i)
        insert[first + i].add(double(color[i]));
}

// Where a node is drawn, in layout units (what the layout and a reopened graph start from).
osg::Vec3f drawnPosition(Data::Node *node, float scale)
{
    // The negated comparison catches NaN as well as zero and negative scales; infinity needs the
    // second test, since dividing by it would put each node at the origin. The target position is
    // stored in these cases.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return node->getTargetPosition();
    // Takes the display scale out again: a node drawn at x = 30 with a scale of 10 is stored at x
    // = 3.
    return node->getCurrentPosition() / scale;
}

// The work of one store, counted in rows, for the progress window.
class StoreProgress
{
public:
    // Only a reference to the callback is kept, so the callback must outlive this object. Forcing
    // total to at least 1 keeps the division in advance() valid.
    StoreProgress(const GraphStoreDAO::Progress &callbackValue, qlonglong totalValue)
        : callback(callbackValue)
        , total(totalValue > 0 ? totalValue : 1)
    {}

    // False when the user cancelled.
    bool advance(qlonglong rows)
    {
        done += rows;
        // total is an estimate, so the percentage is capped at 100. With a total of 301, 102
        // finished rows give 10200 / 301 = 33. Without a callback the store cannot be cancelled.
        return !callback || callback(int(std::min<qlonglong>(100, done * 100 / total)));
    }

private:
    const GraphStoreDAO::Progress &callback;
    qlonglong total;
    qlonglong done = 0;
};

// Writes the rows of one graph inside the transaction that storeGraph has opened; it neither
// begins nor ends one. After a false from one of its methods nothing more may be written, and the
// caller must roll back.
class Store
{
public:
    Store(Data::Graph *graphValue, QSqlDatabase *connValue, const GraphStoreDAO::Progress &progress)
        : graph(graphValue)
        , conn(connValue)
        , steps(progress, countRows(graphValue))
    {
        // Read once, so all positions of a layout are divided by the same scale even if the
        // setting changes during the store.
        scale = App::toFiniteFloat(App::ConfigStore::getInstance()->getValue(
            QStringLiteral("Viewer.Display.NodeDistanceScale")));
    }

    // Tells the two reasons for a false apart: set when the progress callback asked to stop, in
    // which case error stays empty.
    bool cancelled = false;
    QString error;

    // Runs a batch's statement when it is full (or at the end) and reports progress.
    bool step(BulkInsert &insert, bool last)
    {
        // The size is checked after a whole element was added, so a data batch can exceed the
        // limit by the rest of that element's values.
        if (!last && insert.rows() < GraphStoreDAO::getBatchRows())
            return true;
        const int rows = insert.rows();
        if (!insert.flush(&error))
            return false;
        // Also reached with an empty last batch, so the callback is asked even when a table gets
        // no rows.
        if (!steps.advance(rows)) {
            cancelled = true;
            return false;
        }
        return true;
    }

    bool storeElements(qlonglong graphId)
    {
        // The graph's row may exist before its elements are stored, so a type row already there is
        // overwritten instead of failing the insert. All types travel in one statement, in which
        // PostgreSQL refuses to update the same row twice, so type ids must be unique within the
        // graph.
        BulkInsert types(
            conn,
            QStringLiteral("INSERT INTO types (graph_id, type_id, type_name, settings) "
                           "SELECT CAST(:owner AS bigint), * FROM unnest(CAST(:a0 AS bigint[]), "
                           "CAST(:a1 AS text[]), CAST(:a2 AS text[])) "
                           "ON CONFLICT (graph_id, type_id) DO UPDATE SET "
                           "type_name = EXCLUDED.type_name, "
                           "settings = EXCLUDED.settings"),
            3, graphId);
        for (Data::Type *type : std::as_const(*graph->getTypes())) {
            // Meta types are left out: the meta nodes and meta edges are saved with each layout,
            // in tables that get no type id.
            if (type->isMeta())
                continue;
            QJsonObject settings;
            // A type without a settings map is stored with an empty JSON object rather than null.
            if (const QMap<QString, QString> *map = type->getSettings()) {
                for (auto it = map->constBegin(); it != map->constEnd(); ++it)
                    settings.insert(it.key(), it.value());
            }
            types[0].add(type->getId());
            types[1].add(type->getName());
            types[2].add(QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
        }
        if (!step(types, true))
            return false;

        BulkInsert keys(
            conn,
            QStringLiteral("INSERT INTO attribute_keys (graph_id, key_index, key_id, for_what, "
                           "attr_name, attr_type, default_value, declared) SELECT "
                           "CAST(:owner AS bigint), * FROM unnest(CAST(:a0 AS integer[]), "
                           "CAST(:a1 AS text[]), CAST(:a2 AS text[]), CAST(:a3 AS text[]), "
                           "CAST(:a4 AS text[]), CAST(:a5 AS text[]), CAST(:a6 AS boolean[]))"),
            7, graphId);
        const QVector<Data::AttributeKey> &attributeKeys = graph->getAttributeKeys();
        for (qsizetype i = 0; i < attributeKeys.size(); ++i) {
            const Data::AttributeKey &key = attributeKeys.at(i);
            // The position in the graph's list becomes key_index, so the list's order is part of
            // what is stored.
            keys[0].add(qlonglong(i));
            keys[1].add(key.id);
            keys[2].add(key.forWhat);
            keys[3].add(key.name);
            keys[4].add(key.type);
            // Null means that the key has no default, which keeps it apart from a default that is
            // an empty string.
            if (key.hasDefault)
                keys[5].add(key.defaultValue);
            else
                keys[5].addNull();
            keys[6].add(key.declared);
        }
        if (!step(keys, true))
            return false;

        // The data of every element, many elements a row.
        BulkInsert data(conn,
                        QStringLiteral("INSERT INTO element_data (graph_id, chunk, element_ids, "
                                       "key_indexes, data_values) VALUES (CAST(:owner AS bigint), "
                                       "CAST(:chunk AS integer), CAST(:a0 AS bigint[]), "
                                       "CAST(:a1 AS integer[]), CAST(:a2 AS text[]))"),
                        3, graphId);
        // Appends one entry per value to three parallel arrays: an element with id 7 and two
        // values adds 7 twice, each beside its own key index and text. Nodes and edges share these
        // arrays, and no column says which kind an id belongs to.
        auto addData = [&data](qlonglong id, const QVector<Data::DataValue> &values) {
            for (const Data::DataValue &value : values) {
                data[0].add(id);
                data[1].add(qlonglong(value.key));
                data[2].add(value.value);
            }
        };

        BulkInsert nodes(conn,
                         QStringLiteral("INSERT INTO nodes (graph_id, node_id, node_name, type_id, "
                                        "graphml_id) SELECT CAST(:owner AS bigint), * FROM "
                                        "unnest(CAST(:a0 AS bigint[]), CAST(:a1 AS text[]), "
                                        "CAST(:a2 AS bigint[]), CAST(:a3 AS text[]))"),
                         4, graphId);
        for (const osg::ref_ptr<Data::Node> &node : std::as_const(*graph->getNodes())) {
            nodes[0].add(node->getId());
            nodes[1].add(node->getName());
            // Type id 0 stands for an element without a type, here and for the edges below.
            nodes[2].add(node->getType() ? node->getType()->getId() : qlonglong(0));
            nodes[3].add(node->getGraphMLId());
            addData(node->getId(), node->getData());
            // The two batches fill at their own pace, so data can be sent before the nodes it
            // belongs to. With batches of 50000 and ten values per node, data goes out after 5000
            // nodes while those nodes are still being collected.
            if (!step(nodes, false) || !step(data, false))
                return false;
        }
        // Sends the remaining nodes before the first edge, so that the node rows an edge names are
        // already there.
        if (!step(nodes, true))
            return false;

        BulkInsert edges(
            conn,
            QStringLiteral("INSERT INTO edges (graph_id, edge_id, edge_name, type_id, src_node_id, "
                           "dst_node_id, oriented, graphml_id) SELECT CAST(:owner AS bigint), * "
                           "FROM unnest(CAST(:a0 AS bigint[]), CAST(:a1 AS text[]), "
                           "CAST(:a2 AS bigint[]), CAST(:a3 AS bigint[]), CAST(:a4 AS bigint[]), "
                           "CAST(:a5 AS boolean[]), CAST(:a6 AS text[]))"),
            7, graphId);
        for (const osg::ref_ptr<Data::Edge> &edge : std::as_const(*graph->getEdges())) {
            // An edge row needs both end ids, so an edge lacking an end is skipped together with
            // its data.
            if (!edge->getSrcNode() || !edge->getDstNode())
                continue;
            edges[0].add(edge->getId());
            edges[1].add(edge->getName());
            edges[2].add(edge->getType() ? edge->getType()->getId() : qlonglong(0));
            edges[3].add(edge->getSrcNode()->getId());
            edges[4].add(edge->getDstNode()->getId());
            edges[5].add(edge->isOriented());
            edges[6].add(edge->getGraphMLId());
            addData(edge->getId(), edge->getData());
            if (!step(edges, false) || !step(data, false))
                return false;
        }
        // The data batch is finished only here because it is shared: it may still hold values of
        // nodes as well as of edges.
        if (!step(edges, true) || !step(data, true))
            return false;

        // Marks the elements as complete, which makes later saves add only a layout. It comes
        // last, after all element statements succeeded, and becomes visible to others only with
        // the commit.
        QSqlQuery stored(*conn);
        stored.prepare(QStringLiteral("UPDATE graphs SET stored_at = now() WHERE graph_id = :id"));
        stored.bindValue(QStringLiteral(":id"), graphId);
        if (!stored.exec()) {
            error = errorOf(stored);
            return false;
        }
        return true;
    }

    // Inserts the layout row first, because its generated id is the owner that the node states,
    // edge colours, meta nodes and meta edges below refer to. now() is the start of the
    // transaction in PostgreSQL, so a graph and a layout saved together get the same time.
    bool storeLayout(qlonglong graphId, const QString &layoutName, qlonglong *layoutId)
    {
        QSqlQuery layout(*conn);
        layout.prepare(
            QStringLiteral("INSERT INTO layouts (layout_name, graph_id, stored_at) "
                           "VALUES (:layout_name, :graph_id, now()) RETURNING layout_id"));
        layout.bindValue(QStringLiteral(":layout_name"), layoutName);
        layout.bindValue(QStringLiteral(":graph_id"), graphId);
        if (!layout.exec() || !layout.next()) {
            error = errorOf(layout);
            return false;
        }
        *layoutId = layout.value(0).toLongLong();

        // Shared by the node states and the meta nodes: a0 is the id, a1 to a3 the position, a4
        // the fixed flag and a5 to a8 the colour. addNode fills the columns in this order, so the
        // two must change together.
        const QString nodeColumns = QStringLiteral(
            "CAST(:a0 AS bigint[]), CAST(:a1 AS real[]), CAST(:a2 AS real[]), CAST(:a3 AS "
            "real[]), CAST(:a4 AS boolean[]), CAST(:a5 AS real[]), CAST(:a6 AS real[]), "
            "CAST(:a7 AS real[]), CAST(:a8 AS real[])");
        // A row of arrays per batch: one constraint check per batch instead of per node.
        BulkInsert positions(
            conn,
            QStringLiteral("INSERT INTO layout_node_states (layout_id, chunk, node_ids, x, y, z, "
                           "fixed, r, g, b, a) VALUES (CAST(:owner AS bigint), "
                           "CAST(:chunk AS integer), ")
                + nodeColumns + QLatin1Char(')'),
            9, *layoutId);
        // first is the column of x; both callers pass 1, which puts y and z in columns 2 and 3,
        // the fixed flag in 4 and the colour in 5 to 8.
        auto addNode = [this](BulkInsert &insert, Data::Node *node, int first) {
            const osg::Vec3f p = drawnPosition(node, scale);
            insert[0].add(node->getId());
            insert[first].add(double(p.x()));
            insert[first + 1].add(double(p.y()));
            insert[first + 2].add(double(p.z()));
            insert[first + 3].add(node->isFixed());
            addColor(insert, first + 4, node->getColor());
        };
        for (const osg::ref_ptr<Data::Node> &node : std::as_const(*graph->getNodes())) {
            addNode(positions, node.get(), 1);
            if (!step(positions, false))
                return false;
        }
        if (!step(positions, true))
            return false;

        BulkInsert colors(conn,
                          QStringLiteral("INSERT INTO layout_edge_colors (layout_id, chunk, "
                                         "edge_ids, r, g, b, a) VALUES (CAST(:owner AS bigint), "
                                         "CAST(:chunk AS integer), CAST(:a0 AS bigint[]), "
                                         "CAST(:a1 AS real[]), CAST(:a2 AS real[]), "
                                         "CAST(:a3 AS real[]), CAST(:a4 AS real[]))"),
                          5, *layoutId);
        for (const osg::ref_ptr<Data::Edge> &edge : std::as_const(*graph->getEdges())) {
            // Only a colour that departs from the type's is written, which keeps this table small
            // when few edges were recoloured. An edge without a type has nothing to compare with
            // and is passed over.
            if (!edge->getType() || edge->getEdgeColor() == edge->getType()->getSettingsColor())
                continue;
            colors[0].add(edge->getId());
            addColor(colors, 1, edge->getEdgeColor());
            if (!step(colors, false))
                return false;
        }
        if (!step(colors, true))
            return false;

        // Unlike the node states, this table gets one row per node, so the arrays are expanded by
        // unnest(). The name is the tenth array because the shared columns take a0 to a8, and the
        // select list moves it to its place after the id.
        BulkInsert metaNodes(
            conn,
            QStringLiteral("INSERT INTO layout_meta_nodes (layout_id, node_id, node_name, x, y, z, "
                           "fixed, r, g, b, a) SELECT CAST(:owner AS bigint), u.a0, u.a9, u.a1, "
                           "u.a2, u.a3, u.a4, "
                           "u.a5, u.a6, u.a7, u.a8 FROM unnest(")
                + nodeColumns
                + QStringLiteral(", CAST(:a9 AS text[])) AS u(a0, a1, a2, a3, a4, a5, a6, a7, a8, "
                                 "a9)"),
            10, *layoutId);
        for (const osg::ref_ptr<Data::Node> &node : std::as_const(*graph->getMetaNodes())) {
            addNode(metaNodes, node.get(), 1);
            metaNodes[9].add(node->getName());
        }
        // The meta nodes go out as one statement whatever the batch size, since nothing is flushed
        // inside the loop; the meta edges below do the same.
        if (!step(metaNodes, true))
            return false;

        // The select list is a star, so the arrays must stay in the order of the insert's columns
        // after layout_id.
        BulkInsert metaEdges(
            conn,
            QStringLiteral(
                "INSERT INTO layout_meta_edges (layout_id, edge_id, edge_name, "
                "src_node_id, dst_node_id, oriented, r, g, b, a) SELECT CAST(:owner AS bigint), * "
                "FROM unnest(CAST(:a0 AS bigint[]), CAST(:a1 AS text[]), "
                "CAST(:a2 AS bigint[]), CAST(:a3 AS bigint[]), CAST(:a4 AS boolean[]), "
                "CAST(:a5 AS real[]), CAST(:a6 AS real[]), CAST(:a7 AS real[]), "
                "CAST(:a8 AS real[]))"),
            9, *layoutId);
        for (const osg::ref_ptr<Data::Edge> &edge : std::as_const(*graph->getMetaEdges())) {
            if (!edge->getSrcNode() || !edge->getDstNode())
                continue;
            metaEdges[0].add(edge->getId());
            metaEdges[1].add(edge->getName());
            metaEdges[2].add(edge->getSrcNode()->getId());
            metaEdges[3].add(edge->getDstNode()->getId());
            metaEdges[4].add(edge->isOriented());
            addColor(metaEdges, 5, edge->getEdgeColor());
        }
        return step(metaEdges, true);
    }

private:
    // Estimates the work for the percentage: nodes and edges count twice, once as elements and
    // once for the layout, and the final 1 keeps the sum above zero. 100 nodes and 50 edges
    // without meta elements give 301. Types, keys and data values are not counted, and a save of
    // only a layout ends below 100 percent.
    static qlonglong countRows(const Data::Graph *graph)
    {
        return 2 * qlonglong(graph->getNodes()->size()) + 2 * qlonglong(graph->getEdges()->size())
               + qlonglong(graph->getMetaNodes()->size() + graph->getMetaEdges()->size()) + 1;
    }

    Data::Graph *graph;
    QSqlDatabase *conn;
    StoreProgress steps;
    float scale = 1.0f;
};

} // namespace

// Values below 1 become 1, with which each node or edge is sent in a statement of its own.
void GraphStoreDAO::setBatchRows(int rows)
{
    batchRows.store(std::max(1, rows));
}

int GraphStoreDAO::getBatchRows()
{
    return batchRows.load();
}

GraphStoreDAO::StoreResult GraphStoreDAO::storeGraph(Data::Graph *graph, const QString &layoutName,
                                                     QSqlDatabase *conn, const Progress &progress)
{
    // The outcome starts as Failed, so the early returns below only have to fill in the error.
    StoreResult result;
    if (!isOpen(conn)) {
        qDebug() << "[Model::GraphStoreDAO::storeGraph] Connection to DB not opened.";
        result.error = QStringLiteral("no database connection");
        return result;
    }
    if (!graph) {
        qDebug() << "[Model::GraphStoreDAO::storeGraph] Invalid parameter - graph is NULL";
        result.error = QStringLiteral("no graph");
        return result;
    }
    // Done before the transaction begins, so a store that is cancelled or fails later does not
    // undo the schema update.
    if (!SchemaMigration::ensureCurrent(conn)) {
        result.error = QStringLiteral("the database schema could not be brought up to date");
        return result;
    }
    // Must succeed before the SET LOCAL below, which lasts only until the transaction ends; the
    // connection's usual bound then applies again without being restored. The bound is written as
    // '120s'.
    if (!conn->transaction()) {
        result.error = conn->lastError().databaseText();
        qDebug() << "[Model::GraphStoreDAO::storeGraph] Could not begin a transaction: "
                 << result.error;
        return result;
    }
    // A whole graph's batches may take longer than the connection's bound for single
    // statements; the progress window's Cancel is the user's way out, and a dead server is
    // still noticed by the keep-alives.
    QSqlQuery(*conn).exec(QStringLiteral("SET LOCAL statement_timeout = '%1s'")
                              .arg(GraphStoreDAO::WholeGraphStatementSeconds));

    Store store(graph, conn, progress);
    // The common way out once the transaction is open. A cancelled store also comes back as false
    // from Store, so callers pass Failed and the flag turns it into Cancelled, with no error text.
    // The graph object has not been touched at this point.
    auto fail = [&](Outcome outcome) {
        // A broken connection cannot roll back; the server drops the transaction then.
        conn->rollback();
        result.outcome = store.cancelled ? Outcome::Cancelled : outcome;
        if (result.outcome == Outcome::Failed)
            result.error = store.error;
        qDebug() << "[Model::GraphStoreDAO::storeGraph] Nothing stored:"
                 << (result.outcome == Outcome::Cancelled      ? QStringLiteral("cancelled")
                     : result.outcome == Outcome::GraphDeleted ? QStringLiteral("graph deleted")
                                                               : store.error);
        return result;
    };

    qlonglong graphId = 0;
    bool storeElements = true;
    if (graph->isInDB()) {
        // The row stays locked until the end, so nobody deletes the graph half way.
        QSqlQuery row(*conn);
        // stored_at tells whether the elements are there already. When two viewers save the same
        // graph, the second waits here for the first to finish, and at PostgreSQL's default
        // isolation level it then reads the committed stored_at and adds only its layout.
        row.prepare(QStringLiteral("SELECT stored_at IS NOT NULL FROM graphs WHERE graph_id = "
                                   ":graph_id FOR UPDATE"));
        row.bindValue(QStringLiteral(":graph_id"), graph->getId());
        if (!row.exec()) {
            store.error = errorOf(row);
            return fail(Outcome::Failed);
        }
        // The graph was stored once but its row is gone, which is reported separately from a
        // failed statement.
        if (!row.next())
            return fail(Outcome::GraphDeleted);
        graphId = graph->getId();
        storeElements = !row.value(0).toBool();
    } else {
        // A graph without a row gets a new one with stored_at unset; storeElements stays true, so
        // the elements follow and set it.
        QSqlQuery row(*conn);
        row.prepare(QStringLiteral(
            "INSERT INTO graphs (graph_name) VALUES (:graph_name) RETURNING graph_id"));
        row.bindValue(QStringLiteral(":graph_name"), graph->getName());
        if (!row.exec() || !row.next()) {
            store.error = errorOf(row);
            return fail(Outcome::Failed);
        }
        graphId = row.value(0).toLongLong();
    }

    if (storeElements && !store.storeElements(graphId))
        return fail(Outcome::Failed);
    qlonglong layoutId = 0;
    if (!store.storeLayout(graphId, layoutName, &layoutId))
        return fail(Outcome::Failed);
    if (!conn->commit()) {
        // The reason is taken before fail() runs its rollback, which could replace the
        // connection's last error.
        store.error = conn->lastError().databaseText();
        return fail(Outcome::Failed);
    }

    // Only now is the id certain to exist on the server. Had it been set before the commit, a
    // failed store would leave the graph pointing to a row that was rolled back, and the next try
    // would give GraphDeleted.
    if (!graph->isInDB()) {
        graph->setId(graphId);
        graph->setIsInDB(true);
    }
    result.outcome = Outcome::Stored;
    result.graphId = graphId;
    result.layoutId = layoutId;
    qDebug() << "[Model::GraphStoreDAO::storeGraph] Stored layout" << layoutId << "of graph"
             << graphId << (storeElements ? "with its elements" : "");
    return result;
}

bool GraphStoreDAO::isStored(const Data::Graph *graph, QSqlDatabase *conn)
{
    // Needs a schema that is already current, since the query reads stored_at. A missing row or a
    // failed query also gives false, so false does not prove that the graph is absent.
    if (!graph || !graph->isInDB() || !isOpen(conn) || !SchemaMigration::isCurrent(conn))
        return false;
    QSqlQuery query(*conn);
    query.prepare(QStringLiteral("SELECT stored_at IS NOT NULL FROM graphs WHERE graph_id = :id"));
    query.bindValue(QStringLiteral(":id"), graph->getId());
    return query.exec() && query.next() && query.value(0).toBool();
}

QVector<StoredLayout> GraphStoreDAO::listLayouts(QSqlDatabase *conn, bool *error)
{
    QVector<StoredLayout> result;
    // Every return goes through here, so error is written on success too and does not keep an old
    // value.
    auto done = [&](bool failed) {
        if (error)
            *error = failed;
        return result;
    };
    if (!isOpen(conn)) {
        qDebug() << "[Model::GraphStoreDAO::listLayouts] Connection to DB not opened.";
        return done(true);
    }
    if (!SchemaMigration::ensureCurrent(conn))
        return done(true);
    QSqlQuery query(*conn);
    // Has to be set before the query is prepared. The rows are read once from first to last, so
    // the result need not support going back.
    query.setForwardOnly(true);
    // The counts are subqueries because joining nodes and edges would multiply them: 3 nodes and 2
    // edges would count as 6. The inner join leaves out graphs without a layout, and the layout id
    // settles the order of layouts with equal times.
    query.prepare(QStringLiteral("SELECT g.graph_id, g.graph_name, "
                                 "(SELECT COUNT(*) FROM nodes n WHERE n.graph_id = g.graph_id), "
                                 "(SELECT COUNT(*) FROM edges e WHERE e.graph_id = g.graph_id), "
                                 "l.layout_id, l.layout_name, l.stored_at "
                                 "FROM graphs g JOIN layouts l ON l.graph_id = g.graph_id "
                                 "WHERE g.stored_at IS NOT NULL AND l.stored_at IS NOT NULL "
                                 "ORDER BY l.stored_at DESC, l.layout_id DESC"));
    if (!query.exec()) {
        qDebug() << "[Model::GraphStoreDAO::listLayouts] Could not perform query on DB: "
                 << errorOf(query);
        return done(true);
    }
    while (query.next()) {
        StoredLayout entry;
        // The values are read by position, so these indexes must follow the order of the select
        // list.
        entry.graphId = query.value(0).toLongLong();
        entry.graphName = query.value(1).toString();
        entry.nodeCount = query.value(2).toLongLong();
        entry.edgeCount = query.value(3).toLongLong();
        entry.layoutId = query.value(4).toLongLong();
        entry.layoutName = query.value(5).toString();
        entry.storedAt = query.value(6).toDateTime();
        result.append(entry);
    }
    return done(false);
}

// Deletes only the row in graphs; what happens to the rows that refer to it is up to the
// database's constraints. A graph in memory is not told, so it keeps its id and stored mark, and
// storing it again gives GraphDeleted.
bool GraphStoreDAO::removeGraph(qlonglong graphId, QSqlDatabase *conn)
{
    if (!isOpen(conn)) {
        qDebug() << "[Model::GraphStoreDAO::removeGraph] Connection to DB not opened.";
        return false;
    }
    QSqlQuery query(*conn);
    query.prepare(QStringLiteral("DELETE FROM graphs WHERE graph_id = :graph_id"));
    query.bindValue(QStringLiteral(":graph_id"), graphId);
    if (!query.exec()) {
        qDebug() << "[Model::GraphStoreDAO::removeGraph] Could not perform query on DB: "
                 << errorOf(query);
        return false;
    }
    return true;
}

// The graph and its elements stay stored even when this was its last layout. listLayouts then no
// longer shows the graph, but a later save of it still adds only a layout.
bool GraphStoreDAO::removeLayout(qlonglong layoutId, QSqlDatabase *conn)
{
    if (!isOpen(conn)) {
        qDebug() << "[Model::GraphStoreDAO::removeLayout] Connection to DB not opened.";
        return false;
    }
    QSqlQuery query(*conn);
    query.prepare(QStringLiteral("DELETE FROM layouts WHERE layout_id = :layout_id"));
    query.bindValue(QStringLiteral(":layout_id"), layoutId);
    if (!query.exec()) {
        qDebug() << "[Model::GraphStoreDAO::removeLayout] Could not perform query on DB: "
                 << errorOf(query);
        return false;
    }
    return true;
}

} // namespace Model
