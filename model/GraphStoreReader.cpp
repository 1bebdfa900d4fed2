/*
 * Rebuilds a stored graph and one of its layouts from PostgreSQL inside a single read-only
 * transaction. loadGraph prepares the connection and the transaction, then hands over to a Reader
 * that lives for one call. Its steps build on each other: types and element data are loaded into
 * hashes first, nodes take from them, edges look up the nodes just added, and meta elements come
 * last because their edges may end at either kind of node. Any failure or cancellation leaves a
 * text in the reader's error, and the half-built graph is dropped.
 */
#include "model/GraphStoreReader.h"

#include "app/ConfigStore.h"
#include "data/AttributeKey.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/GraphLayout.h"
#include "data/Node.h"
#include "data/Type.h"
#include "model/GraphStoreDAO.h"
#include "model/SchemaMigration.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <memory>
#include <vector>

namespace Model {

namespace {

// Reads four neighbouring columns in the order r, g, b, a, so each SELECT has to keep them
// together. With first = 7 these are columns 7 to 10.
osg::Vec4f colorAt(const QSqlQuery &query, int first)
{
    return osg::Vec4f(query.value(first).toFloat(), query.value(first + 1).toFloat(),
                      query.value(first + 2).toFloat(), query.value(first + 3).toFloat());
}

// Sets the flag and also attaches the node's square, which the flag alone is not relied on to do.
// The containsDrawable check keeps the square from being attached twice.
void setFixed(Data::Node *node)
{
    node->setFixed(true);
    const osg::ref_ptr<osg::Geometry> square = node->getSquare();
    if (square.valid() && !node->containsDrawable(square.get()))
        node->addDrawable(square.get());
}

// Holds the state of one read. It keeps a reference to the caller's progress function and does not
// own conn, so both must outlive it.
class Reader
{
public:
    Reader(QSqlDatabase *connValue, qlonglong graphIdValue, qlonglong layoutIdValue,
           const GraphStoreReader::Progress &progressValue)
        : conn(connValue)
        , graphId(graphIdValue)
        , layoutId(layoutIdValue)
        , progress(progressValue)
    {}

    // Doubles as the failure flag: query() cannot report failure through its return value, so
    // callers test this right after it. It is not cleared, so a reader serves one read.
    QString error;

    // Runs the steps in their required order and stops at the first that fails. The unique_ptr
    // frees the partial graph on every early return.
    std::unique_ptr<Data::Graph> read()
    {
        // Checks that both graph and layout are completely stored and fetches the highest ids in
        // use. Nodes, edges and types share one maximum: with highest ids 40, 75 and 3 the result
        // is 75. COALESCE turns an empty table into 0.
        QSqlQuery head = query(
            QStringLiteral("SELECT g.graph_name, l.layout_name, "
                           "(SELECT COALESCE(MAX(layout_id), 0) FROM layouts WHERE graph_id = "
                           "g.graph_id), GREATEST("
                           "(SELECT COALESCE(MAX(node_id), 0) FROM nodes WHERE graph_id = "
                           "g.graph_id), (SELECT COALESCE(MAX(edge_id), 0) FROM edges WHERE "
                           "graph_id = g.graph_id), (SELECT COALESCE(MAX(type_id), 0) FROM types "
                           "WHERE graph_id = g.graph_id)) FROM graphs g JOIN layouts l ON "
                           "l.graph_id = g.graph_id WHERE g.graph_id = :graph_id AND "
                           "l.layout_id = :layout_id AND g.stored_at IS NOT NULL AND "
                           "l.stored_at IS NOT NULL"));
        if (!error.isEmpty())
            return nullptr;
        if (!head.next()) {
            error = QStringLiteral("the graph or its layout is no longer stored");
            return nullptr;
        }
        auto graph = std::make_unique<Data::Graph>(graphId, head.value(0).toString(),
                                                   head.value(2).toLongLong(),
                                                   head.value(3).toLongLong(), conn);
        graph->setIsInDB(true);
        // The || chain fixes the order: readNodes needs types and data, and readEdges needs the
        // nodes. If the callback refuses at 45, the nodes exist but the edges are not queried.
        if (!readKeys(graph.get()) || !readData() || !readTypes(graph.get()) || !step(10)
            || !readNodes(graph.get()) || !step(45) || !readEdges(graph.get()) || !step(85))
            return nullptr;
        Data::GraphLayout *layout = graph->getLayouts().value(layoutId, nullptr);
        if (!layout) {
            error = QStringLiteral("the layout is no longer stored");
            return nullptr;
        }
        graph->selectLayout(layout);
        if (!readMetaElements(graph.get()) || !step(100))
            return nullptr;
        return graph;
    }

    bool cancelled = false;

private:
    // Prepares, binds and executes one statement. The query is returned even when it failed, so
    // the caller must check error before reading rows.
    QSqlQuery query(const QString &sql)
    {
        QSqlQuery q(*conn);
        // Has to be set before the statement runs. Rows are then read in one pass, with next()
        // only.
        q.setForwardOnly(true);
        q.prepare(sql);
        // Statements filter by graph, by layout or by both, so only the placeholders that occur in
        // the text are bound.
        if (sql.contains(QLatin1String(":graph_id")))
            q.bindValue(QStringLiteral(":graph_id"), graphId);
        if (sql.contains(QLatin1String(":layout_id")))
            q.bindValue(QStringLiteral(":layout_id"), layoutId);
        if (!q.exec()) {
            const QSqlError e = q.lastError();
            error = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        }
        return q;
    }

    // An empty progress function means the read cannot be cancelled. A refusal sets error as well,
    // so it travels the same way out as a failed query.
    bool step(int percent)
    {
        if (progress && !progress(percent)) {
            cancelled = true;
            error = QStringLiteral("cancelled");
            return false;
        }
        return true;
    }

    // The attributes of the file the graph came from, and the labels chosen among them.
    bool readKeys(Data::Graph *graph)
    {
        // Sorted by key_index, the number that readData stores with each value to name its key.
        QSqlQuery q = query(QStringLiteral(
            "SELECT key_id, for_what, attr_name, attr_type, default_value, declared FROM "
            "attribute_keys WHERE graph_id = :graph_id ORDER BY key_index"));
        if (!error.isEmpty())
            return false;
        QVector<Data::AttributeKey> keys;
        while (q.next()) {
            Data::AttributeKey key;
            key.id = q.value(0).toString();
            key.forWhat = q.value(1).toString();
            key.name = q.value(2).toString();
            key.type = q.value(3).toString();
            // NULL and an empty default both become an empty string below, so this flag is what
            // tells "no default" from "default is empty".
            key.hasDefault = !q.value(4).isNull();
            key.defaultValue = q.value(4).toString();
            key.declared = q.value(5).toBool();
            keys.append(key);
        }
        QStringList labels;
        const QStringList names = App::ConfigStore::getInstance()
                                      ->getValue(QStringLiteral("Viewer.Labels.Attributes"))
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts);
        // SkipEmptyParts drops "" but not blanks, hence the second test: "name, ,label" splits
        // into "name", " " and "label" and yields two labels.
        for (const QString &name : names) {
            if (!name.trimmed().isEmpty())
                labels.append(name.trimmed());
        }
        graph->setLabelAttributes(labels);
        graph->setAttributeKeys(keys);
        return true;
    }

    // Every element's data, by element id, in document order.
    bool readData()
    {
        // Each row packs many values into three parallel arrays, which unnest turns back into
        // rows. Element ids {7,7,9} with key indexes {0,1,0} give element 7 two values and element
        // 9 one. Sorting by chunk and then by position in the array restores the order.
        QSqlQuery q = query(QStringLiteral(
            "SELECT u.element_id, u.key_index, u.data_value FROM element_data s, "
            "unnest(s.element_ids, s.key_indexes, s.data_values) WITH ORDINALITY AS "
            "u(element_id, key_index, data_value, n) WHERE s.graph_id = :graph_id ORDER BY "
            "s.chunk, u.n"));
        if (!error.isEmpty())
            return false;
        // Nodes and edges share this hash, so their ids must not overlap within a graph; otherwise
        // the node would take the edge's values.
        while (q.next())
            data[q.value(0).toLongLong()].append({q.value(1).toInt(), q.value(2).toString()});
        return true;
    }

    // Fills the types hash that typeOf consults. Rows without a name are left out, so elements
    // referring to them get the fallback type.
    bool readTypes(Data::Graph *graph)
    {
        QSqlQuery q = query(QStringLiteral("SELECT type_id, type_name, settings FROM types WHERE "
                                           "graph_id = :graph_id AND type_name IS NOT NULL "
                                           "ORDER BY type_id"));
        if (!error.isEmpty())
            return false;
        while (q.next()) {
            auto settings = std::make_unique<QMap<QString, QString>>();
            // Text that is not a JSON object gives an empty object and thus a type without
            // settings. A value that is not a JSON string is stored as an empty string.
            const QJsonObject object =
                QJsonDocument::fromJson(q.value(2).toString().toUtf8()).object();
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                settings->insert(it.key(), it.value().toString());
            // The settings map is given up to the graph here; the unique_ptr covers it only until
            // this call.
            types.insert(q.value(0).toLongLong(),
                         graph->addType(q.value(1).toString(), settings.release()));
        }
        return true;
    }

    // Finds the type for a stored id. A missing id, including the 0 that a NULL column reads as,
    // is resolved through the fallback name and remembered, so if three nodes share a lost type
    // only the first one searches by name.
    Data::Type *typeOf(Data::Graph *graph, qlonglong id, const QString &fallback)
    {
        if (Data::Type *type = types.value(id, nullptr))
            return type;
        // A type lost from the store: the elements still come back, with the default type.
        const QList<Data::Type *> named = graph->getTypesByName(fallback);
        Data::Type *type = named.isEmpty() ? graph->addType(fallback) : named.first();
        types.insert(id, type);
        return type;
    }

    // Collects all rows first and adds the nodes in one call. What a request cannot carry waits in
    // states, which runs parallel to requests and to the nodes returned, so all three must keep
    // the same order.
    bool readNodes(Data::Graph *graph)
    {
        // The LEFT JOIN keeps nodes for which the layout has no state; their p columns are NULL.
        // Filtering the layout in the WHERE of the outer query instead would lose them.
        QSqlQuery q = query(QStringLiteral(
            "SELECT n.node_id, n.node_name, n.type_id, p.x, p.y, p.z, p.fixed, p.r, p.g, p.b, "
            "p.a, n.graphml_id FROM nodes n LEFT JOIN (SELECT u.* FROM layout_node_states s, "
            "unnest(s.node_ids, "
            "s.x, s.y, s.z, s.fixed, s.r, s.g, s.b, s.a) AS u(node_id, x, y, z, fixed, r, g, b, a) "
            "WHERE s.layout_id = :layout_id) p ON p.node_id = n.node_id WHERE n.graph_id = "
            ":graph_id ORDER BY n.node_id"));
        if (!error.isEmpty())
            return false;
        std::vector<Data::Graph::NodeRequest> requests;
        struct State
        {
            bool known;
            bool fixed;
            osg::Vec4f color;
            QString graphMLId;
        };
        std::vector<State> states;
        const QString nodeType = QStringLiteral("node");
        while (q.next()) {
            // A NULL x marks a node unknown to the layout. It starts at the origin and keeps the
            // colour and fixed state it was created with.
            const bool known = !q.value(3).isNull();
            const osg::Vec3f position =
                known ? osg::Vec3f(q.value(3).toFloat(), q.value(4).toFloat(), q.value(5).toFloat())
                      : osg::Vec3f(0, 0, 0);
            requests.push_back({q.value(0).toLongLong(), q.value(1).toString(),
                                typeOf(graph, q.value(2).toLongLong(), nodeType), position});
            states.push_back({known, known && q.value(6).toBool(),
                              known ? colorAt(q, 7) : osg::Vec4f(), q.value(11).toString()});
        }
        const std::vector<osg::ref_ptr<Data::Node>> nodes = graph->addNodes(requests);
        for (size_t i = 0; i < nodes.size(); ++i) {
            Data::Node *node = nodes[i].get();
            if (!states[i].graphMLId.isEmpty())
                node->setGraphMLId(states[i].graphMLId);
            // take() moves the values out of the hash, so they are not held twice while the graph
            // grows.
            node->setData(data.take(node->getId()));
            if (!states[i].known)
                continue;
            // Where the layout had it: the layout goes on from there.
            node->setStartPosition(requests[i].position);
            nodes[i]->setColor(states[i].color);
            if (states[i].fixed)
                setFixed(nodes[i].get());
        }
        return true;
    }

    // Like readNodes, gathers requests and adds them in one call, relying on the edges coming back
    // in request order.
    bool readEdges(Data::Graph *graph)
    {
        QSqlQuery q = query(QStringLiteral(
            "SELECT e.edge_id, e.edge_name, e.type_id, e.src_node_id, e.dst_node_id, e.oriented, "
            "c.r, c.g, c.b, c.a, e.graphml_id FROM edges e LEFT JOIN (SELECT u.* FROM "
            "layout_edge_colors s, "
            "unnest(s.edge_ids, s.r, s.g, s.b, s.a) AS u(edge_id, r, g, b, a) WHERE s.layout_id "
            "= :layout_id) c ON c.edge_id = e.edge_id WHERE e.graph_id = :graph_id ORDER BY "
            "e.edge_id"));
        if (!error.isEmpty())
            return false;
        const Data::Graph::NodeMap *nodes = graph->getNodes();
        std::vector<Data::Graph::EdgeRequest> requests;
        std::vector<std::pair<size_t, osg::Vec4f>> colors;
        std::vector<QString> graphMLIds;
        const QString edge = QStringLiteral("edge");
        while (q.next()) {
            // The raw pointers stay valid because the graph's node map keeps its own references.
            Data::Node *src = nodes->value(q.value(3).toLongLong()).get();
            Data::Node *dst = nodes->value(q.value(4).toLongLong()).get();
            // An edge with a missing end is dropped before anything is pushed, which keeps
            // requests and graphMLIds aligned.
            if (!src || !dst)
                continue;
            // The size before the push is the index this edge will get. If the first row is
            // dropped and the second has a colour, the colour is stored under index 0. Edges
            // without a colour in the layout get no entry.
            if (!q.value(6).isNull())
                colors.emplace_back(requests.size(), colorAt(q, 6));
            graphMLIds.push_back(q.value(10).toString());
            requests.push_back({q.value(0).toLongLong(), q.value(1).toString(), src, dst,
                                typeOf(graph, q.value(2).toLongLong(), edge), q.value(5).toBool()});
        }
        const std::vector<osg::ref_ptr<Data::Edge>> edges = graph->addEdges(requests);
        for (size_t i = 0; i < edges.size(); ++i) {
            if (!graphMLIds[i].isEmpty())
                edges[i]->setGraphMLId(graphMLIds[i]);
            edges[i]->setData(data.take(edges[i]->getId()));
        }
        for (const auto &[index, color] : colors)
            edges[index]->setEdgeColor(color);
        return true;
    }

    // Adds the elements that belong to the layout alone. Both queries filter by layout id only.
    bool readMetaElements(Data::Graph *graph)
    {
        QSqlQuery q = query(QStringLiteral(
            "SELECT node_id, node_name, x, y, z, fixed, r, g, b, a FROM layout_meta_nodes "
            "WHERE layout_id = :layout_id ORDER BY node_id"));
        if (!error.isEmpty())
            return false;
        // addNode is not given the stored id, so this hash maps stored ids to the new nodes for
        // the edges below.
        QHash<qlonglong, osg::ref_ptr<Data::Node>> metaNodes;
        while (q.next()) {
            osg::ref_ptr<Data::Node> node = graph->addNode(
                q.value(1).toString(), graph->getNodeMetaType(),
                osg::Vec3f(q.value(2).toFloat(), q.value(3).toFloat(), q.value(4).toFloat()));
            node->setColor(colorAt(q, 6));
            if (q.value(5).toBool())
                setFixed(node.get());
            metaNodes.insert(q.value(0).toLongLong(), node);
        }
        QSqlQuery e = query(
            QStringLiteral("SELECT edge_name, src_node_id, dst_node_id, oriented, r, g, b, a FROM "
                           "layout_meta_edges WHERE layout_id = :layout_id ORDER BY edge_id"));
        if (!error.isEmpty())
            return false;
        // Looks among the meta nodes first, then among the graph's nodes. A meta edge from meta
        // node 900 to ordinary node 12 finds one end in each; an id found in neither gives null
        // and the edge is skipped.
        auto nodeOf = [&](qlonglong id) {
            osg::ref_ptr<Data::Node> node = metaNodes.value(id);
            return node.valid() ? node : graph->getNodes()->value(id);
        };
        while (e.next()) {
            osg::ref_ptr<Data::Node> src = nodeOf(e.value(1).toLongLong());
            osg::ref_ptr<Data::Node> dst = nodeOf(e.value(2).toLongLong());
            if (!src.valid() || !dst.valid())
                continue;
            osg::ref_ptr<Data::Edge> edge = graph->addEdge(
                e.value(0).toString(), src, dst, graph->getEdgeMetaType(), e.value(3).toBool());
            if (edge.valid())
                edge->setEdgeColor(colorAt(e, 4));
        }
        return true;
    }

    QSqlDatabase *conn;
    qlonglong graphId;
    qlonglong layoutId;
    const GraphStoreReader::Progress &progress;
    // Types by stored id, including fallbacks added by typeOf. The pointers are not owned here.
    QHash<qlonglong, Data::Type *> types;
    // Values by element id, emptied step by step as nodes and edges take theirs.
    QHash<qlonglong, QVector<Data::DataValue>> data;
};

} // namespace

// Every path after the transaction has begun rolls it back before returning, so conn is handed
// back outside a transaction.
Data::Graph *GraphStoreReader::loadGraph(qlonglong graphId, qlonglong layoutId, QSqlDatabase *conn,
                                         QString *error, const Progress &progress)
{
    // Logs the reason, passes it on if the caller asked for it, and returns the null that each
    // failing path returns.
    auto fail = [error](const QString &why) -> Data::Graph * {
        qDebug() << "[Model::GraphStoreReader::loadGraph] Could not read the graph:" << why;
        if (error)
            *error = why;
        return nullptr;
    };
    if (!conn || !conn->isOpen())
        return fail(QStringLiteral("Connection to DB not opened."));
    // Must come before the transaction below, because a migration opens and commits one of its
    // own.
    if (!SchemaMigration::ensureCurrent(conn))
        return fail(QStringLiteral("the database schema could not be brought up to date"));
    // One snapshot for every statement of the read.
    if (!conn->transaction())
        return fail(conn->lastError().databaseText());
    QSqlQuery snapshot(*conn);
    // PostgreSQL accepts the isolation level only before the first query of a transaction, so
    // nothing may be read ahead of this.
    if (!snapshot.exec(
            QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"))) {
        conn->rollback();
        return fail(snapshot.lastError().databaseText());
    }
    // Reading a large graph's tables may take longer than the bound for single statements.
    snapshot.exec(QStringLiteral("SET LOCAL statement_timeout = '%1s'")
                      .arg(GraphStoreDAO::WholeGraphStatementSeconds));
    Reader reader(conn, graphId, layoutId, progress);
    std::unique_ptr<Data::Graph> graph = reader.read();
    // Nothing was written, so a rollback is enough to end the snapshot, whether the read
    // succeeded, failed or was cancelled.
    conn->rollback();
    if (!graph)
        return fail(reader.error);
    return graph.release();
}

} // namespace Model
