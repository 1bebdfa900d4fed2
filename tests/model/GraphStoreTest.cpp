// Whole graphs and their layouts on the live test server (pg_cluster.sh): the migration from
// the original tables, store and open, two viewers at once, deletion under a viewer, the
// server going away and Cancel in the middle of a save.
#include "MessageLog.h"
#include "TestDatabase.h"
#include "app/ConfigStore.h"
#include "data/AttributeKey.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/GraphLayout.h"
#include "data/Node.h"
#include "data/Type.h"
#include "model/DB.h"
#include "model/GraphDAO.h"
#include "model/GraphStoreDAO.h"
#include "model/GraphStoreReader.h"
#include "model/SchemaMigration.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <thread>

namespace {

using Model::GraphStoreDAO;

// Names with everything an array literal or a statement must survive.
const QString oddNames[] = {
    QStringLiteral("plain"),
    QStringLiteral("quote\" and 'apostrophe'"),
    QStringLiteral("back\\slash {brace}, comma"),
    QStringLiteral("line\nbreak\ttab"),
    QStringLiteral("Žluťoučký kůň ✓ 漢字"),
    QStringLiteral("NULL"),
    QStringLiteral(""),
    QStringLiteral("'); DROP TABLE graphs; --"),
};

// An in-memory graph of every kind of element: two node types with settings, odd names,
// positions, a fixed node, recoloured nodes and edges, directed and undirected edges, and
// a meta node with meta edges in the selected layout.
std::unique_ptr<Data::Graph> makeGraph(int extraNodes = 0, float x = 0.0f)
{
    // The null connection keeps this graph in memory only. Its id 1 is provisional: a successful
    // storeGraph() replaces it with the id of the new row.
    auto graph = std::make_unique<Data::Graph>(1, QStringLiteral("store \"test\""), 0, 0, nullptr);
    Data::Type *edgeType = graph->addType(QStringLiteral("edge"));
    graph->addType(QStringLiteral("node"));
    // Starts from a copy of the defaults and replaces two values, so the later comparison of
    // settings also covers values that were set for one type.
    auto *serverSettings = new QMap<QString, QString>(Data::Type::defaultSettings());
    serverSettings->insert(QStringLiteral("color.R"), QStringLiteral("0.25"));
    serverSettings->insert(QStringLiteral("scale"), QStringLiteral("7"));
    Data::Type *server = graph->addType(QStringLiteral("server \"big\""), serverSettings);
    Data::Type *client = graph->addType(QStringLiteral("client"));
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    int i = 0;
    for (const QString &name : oddNames) {
        // Odd indexes become servers, even ones clients. With x = 1000 and i = 3 the node is a
        // server at (1003, 7.5, -3). These values are exact in a float, so the tests can compare
        // positions with plain equality.
        nodes.push_back(graph->addNode(name, i % 2 ? server : client,
                                       osg::Vec3f(x + float(i), float(i) * 2.5f, -float(i))));
        ++i;
    }
    // The extra nodes all sit at x itself and the named ones at x or above, so the smallest x of a
    // layout is the offset given here. The two-viewer test relies on that.
    for (int extra = 0; extra < extraNodes; ++extra)
        nodes.push_back(graph->addNode(QStringLiteral("n%1").arg(extra), client,
                                       osg::Vec3f(x, float(extra), 0.0f)));
    nodes[1]->setFixed(true);
    // None of these four numbers is exact in binary, so the equality check on colours holds only
    // if storing and loading keep the full float precision.
    nodes[2]->setColor(osg::Vec4f(0.1f, 0.2f, 0.3f, 0.4f));
    graph->addEdge(QStringLiteral("a-b \"e\""), nodes[0], nodes[1], edgeType, false);
    osg::ref_ptr<Data::Edge> directed =
        graph->addEdge(QStringLiteral("b->c"), nodes[1], nodes[2], edgeType, true);
    directed->setEdgeColor(osg::Vec4f(1.0f, 0.5f, 0.0f, 1.0f));
    // Chains the extra nodes only, starting behind the eight named ones. With 200 extras there are
    // 208 nodes and k runs from 8 to 206, which gives 199 edges; without extras the loop does not
    // run.
    for (size_t k = std::size(oddNames); k + 1 < nodes.size(); ++k)
        graph->addEdge(QStringLiteral("e%1").arg(k), nodes[k], nodes[k + 1], edgeType, false);

    // What the reader keeps of a file: keys (one with a default) and data in document order.
    Data::AttributeKey label;
    label.id = QStringLiteral("d0");
    label.forWhat = QStringLiteral("node");
    label.name = QStringLiteral("label");
    label.type = QStringLiteral("string");
    Data::AttributeKey weight;
    weight.id = QStringLiteral("w \"1\"");
    weight.forWhat = QStringLiteral("edge");
    weight.name = QStringLiteral("weight");
    weight.type = QStringLiteral("double");
    weight.defaultValue = QStringLiteral("1.5");
    weight.hasDefault = true;
    // The order matters: data entries name their key by its index in this list, so 0 means label
    // and 1 means weight.
    graph->setAttributeKeys({label, weight});
    int k = 0;
    for (const QString &name : oddNames) {
        nodes[size_t(k)]->setGraphMLId(QStringLiteral("id %1 ").arg(k) + name);
        // Two entries under the same key on each node, so a store that kept one value per key, or
        // lost the order, would fail the comparison.
        nodes[size_t(k)]->setData({{0, name}, {0, QStringLiteral("second {%1}").arg(k)}});
        ++k;
    }
    directed->setGraphMLId(QStringLiteral("e\"1"));
    // Differs from the key's default of 1.5, so the value read back for this edge cannot be
    // mistaken for the default.
    directed->setData({{1, QStringLiteral("2.5")}});

    // Selected before the meta elements are added, because they go into whichever layout is
    // selected at that time.
    graph->selectLayout(graph->addLayout(QStringLiteral("new Layout")));
    osg::ref_ptr<Data::Node> meta = graph->addNode(
        QStringLiteral("metaNode"), graph->getNodeMetaType(), osg::Vec3f(x + 9, 8, 7));
    graph->addEdge(QStringLiteral("metaEdge"), nodes[3], meta, graph->getEdgeMetaType(), true);
    graph->addEdge(QStringLiteral("metaEdge"), nodes[4], meta, graph->getEdgeMetaType(), true);
    return graph;
}

// Drawn positions equal to layout positions, so what is stored can be compared directly.
void useUnitScale()
{
    // The configuration is one object for the whole process and nothing here puts the earlier
    // values back, so they also hold for tests that run later.
    App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "1");
    App::ConfigStore::getInstance()->setValue("Viewer.Textures.Node", "");
    App::ConfigStore::getInstance()->setValue("Viewer.Textures.MetaNode", "");
}

// A second connection of its own, as another viewer has.
class OtherViewer
{
public:
    // Qt finds connections by name, and adding one under a name in use would replace it, hence a
    // fresh UUID for each viewer. A failed open is not reported here; callers check
    // conn()->isOpen().
    OtherViewer()
        : name(QUuid::createUuid().toString())
    {
        App::ConfigStore *config = App::ConfigStore::getInstance();
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(config->getValue(QStringLiteral("Model.DB.HostName")));
        db.setDatabaseName(config->getValue(QStringLiteral("Model.DB.DbName")));
        db.setUserName(config->getValue(QStringLiteral("Model.DB.UserName")));
        db.setPassword(config->getValue(QStringLiteral("Model.DB.Pass")));
        db.open();
    }
    ~OtherViewer()
    {
        db.close();
        // removeDatabase() expects that no QSqlDatabase object still refers to the connection and
        // warns otherwise, so the member is swapped for an empty one first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Points at the member, so it must not be used after this object is gone.
    QSqlDatabase *conn() { return &db; }

private:
    // Kept separately because the destructor still needs it once db has been emptied.
    QString name;
    QSqlDatabase db;
};

// Gives each test an open connection, the current schema and empty tables. A fatal failure in
// SetUp() makes gtest skip the test body, so the bodies may rely on conn without checking it.
class GraphStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabase::useTestPort()) << "no test server configured";
        useUnitScale();
        // The batch size is static and some tests lower it to 50 or 100. Resetting it here rather
        // than at the end of those tests also covers one that stopped early.
        GraphStoreDAO::setBatchRows(GraphStoreDAO::DefaultBatchRows);
        db = std::make_unique<Model::DB>();
        conn = db->getConnection();
        ASSERT_TRUE(conn->isOpen());
        // Must come before the tables are used: the migration test drops tables and columns, and
        // if it stops halfway the next test starts on that older schema.
        ASSERT_TRUE(Model::SchemaMigration::ensureCurrent(conn));
        ASSERT_TRUE(TestDatabase::clearTables(conn));
    }

    // Destroying the DB leaves conn dangling, so nothing may query after this.
    void TearDown() override { db.reset(); }

    qlonglong count(const QString &sql) { return TestDatabase::scalar(conn, sql); }

    // Every row count of the store's tables, to see that a failed save left nothing.
    QString tableCounts()
    {
        // Gives text such as "graphs=1 layouts=1 nodes=8 ...", in the order of the table list. One
        // test compares it with a literal, so a change to the list must be made there too.
        QStringList counts;
        for (const char *table :
             {"graphs", "layouts", "nodes", "edges", "types", "layout_node_states",
              "layout_edge_colors", "layout_meta_nodes", "layout_meta_edges"})
            counts << QStringLiteral("%1=%2").arg(table).arg(
                count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));
        return counts.join(' ');
    }

    std::unique_ptr<Model::DB> db;
    // Not owned: it belongs to db and has to be fetched again whenever db is replaced.
    QSqlDatabase *conn = nullptr;
};

// Takes the current schema apart, adds a row through the older GraphDAO, and then lets an ordinary
// listing trigger the migration.
TEST_F(GraphStoreTest, MigratesTheOriginalSchemaOnceAndKeepsItsStatements)
{
    // Back to the tables the original set-up makes.
    ASSERT_TRUE(TestDatabase::exec(
        conn, "DROP TABLE graph3d_schema, attribute_keys, element_data, layout_node_states, "
              "layout_edge_colors, layout_meta_nodes, layout_meta_edges"));
    // Each entry begins with the table name, because it is appended to ALTER TABLE as it stands.
    for (const char *column : {"graphs DROP COLUMN stored_at", "layouts DROP COLUMN stored_at",
                               "types DROP COLUMN type_name", "types DROP COLUMN settings",
                               "nodes DROP COLUMN node_name", "nodes DROP COLUMN type_id",
                               "nodes DROP COLUMN graphml_id", "edges DROP COLUMN edge_name",
                               "edges DROP COLUMN type_id", "edges DROP COLUMN src_node_id",
                               "edges DROP COLUMN dst_node_id", "edges DROP COLUMN oriented",
                               "edges DROP COLUMN graphml_id"})
        ASSERT_TRUE(TestDatabase::exec(conn, QStringLiteral("ALTER TABLE ") + column));
    // Proves that the tables really are out of date; otherwise the checks below would pass without
    // any migration having run.
    ASSERT_FALSE(Model::SchemaMigration::isCurrent(conn));
    std::unique_ptr<Data::Graph> old(Model::GraphDAO::addGraph(QStringLiteral("older"), conn));
    ASSERT_TRUE(old);

    // Listing the store migrates; the older rows stay and the older statements still work.
    bool error = true;
    // error starts out true, so the check that follows also shows that a successful call clears
    // it. The list is empty because the older graph has no stored layout.
    EXPECT_TRUE(GraphStoreDAO::listLayouts(conn, &error).isEmpty());
    EXPECT_FALSE(error);
    EXPECT_TRUE(Model::SchemaMigration::isCurrent(conn));
    // A second run on a current schema must succeed and change nothing; the single row in
    // graph3d_schema confirms that the migration was recorded once.
    EXPECT_TRUE(Model::SchemaMigration::ensureCurrent(conn));
    EXPECT_EQ(count("SELECT COUNT(*) FROM graph3d_schema"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM graphs WHERE graph_name = 'older'"), 1);
    bool listError = true;
    QMap<qlonglong, Data::Graph *> graphs = Model::GraphDAO::getGraphs(conn, &listError);
    EXPECT_FALSE(listError);
    EXPECT_EQ(graphs.size(), 1);
    // The map holds plain pointers that the caller has to delete.
    qDeleteAll(graphs);
}

TEST_F(GraphStoreTest, StoredGraphOpensWithEverythingItHad)
{
    std::unique_ptr<Data::Graph> graph = makeGraph();
    const GraphStoreDAO::StoreResult stored =
        GraphStoreDAO::storeGraph(graph.get(), QStringLiteral("first \"layout\""), conn);
    ASSERT_EQ(stored.outcome, GraphStoreDAO::Outcome::Stored) << stored.error.toStdString();
    // The local graph took its new row's id.
    EXPECT_TRUE(graph->isInDB());
    EXPECT_EQ(graph->getId(), stored.graphId);
    EXPECT_TRUE(GraphStoreDAO::isStored(graph.get(), conn));

    const QVector<Model::StoredLayout> list = GraphStoreDAO::listLayouts(conn);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].graphName, graph->getName());
    EXPECT_EQ(list[0].layoutName, QStringLiteral("first \"layout\""));
    // Eight nodes and two edges here: the meta elements are kept in separate maps and are not part
    // of these counts.
    EXPECT_EQ(list[0].nodeCount, graph->getNodes()->size());
    EXPECT_EQ(list[0].edgeCount, graph->getEdges()->size());
    EXPECT_TRUE(list[0].storedAt.isValid());

    QString error;
    std::unique_ptr<Data::Graph> back(
        Model::GraphStoreReader::loadGraph(stored.graphId, stored.layoutId, conn, &error));
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_TRUE(back->isInDB());
    EXPECT_EQ(back->getName(), graph->getName());
    ASSERT_TRUE(back->getSelectedLayout());
    EXPECT_EQ(back->getSelectedLayout()->getId(), stored.layoutId);

    // Equal sizes, together with finding every original id below, show that no node is missing and
    // none was added.
    ASSERT_EQ(back->getNodes()->size(), graph->getNodes()->size());
    for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes()) {
        // value() yields a null pointer for an unknown id, so the assertion has to come before the
        // first use of other.
        const osg::ref_ptr<Data::Node> other = back->getNodes()->value(node->getId());
        ASSERT_TRUE(other.valid()) << node->getName().toStdString();
        EXPECT_EQ(other->getName(), node->getName());
        EXPECT_EQ(other->getType()->getName(), node->getType()->getName());
        EXPECT_EQ(*other->getType()->getSettings(), *node->getType()->getSettings());
        EXPECT_EQ(other->getTargetPosition(), node->getTargetPosition());
        EXPECT_EQ(other->isFixed(), node->isFixed());
        EXPECT_EQ(other->getColor(), node->getColor()) << node->getName().toStdString();
        EXPECT_TRUE(other->hasStartPosition());
        EXPECT_EQ(other->getGraphMLId(), node->getGraphMLId());
        ASSERT_EQ(other->getData().size(), node->getData().size());
        // Compares by index, so the order of the entries counts as well. The size assertion above
        // keeps at(i) in range.
        for (qsizetype i = 0; i < node->getData().size(); ++i) {
            EXPECT_EQ(other->getData().at(i).key, node->getData().at(i).key);
            EXPECT_EQ(other->getData().at(i).value, node->getData().at(i).value);
        }
    }
    ASSERT_EQ(back->getAttributeKeys().size(), 2);
    EXPECT_EQ(back->getAttributeKeys().at(1).id, QStringLiteral("w \"1\""));
    EXPECT_EQ(back->getAttributeKeys().at(1).name, QStringLiteral("weight"));
    EXPECT_TRUE(back->getAttributeKeys().at(1).hasDefault);
    EXPECT_EQ(back->getAttributeKeys().at(1).defaultValue, QStringLiteral("1.5"));
    EXPECT_FALSE(back->getAttributeKeys().at(0).hasDefault);
    ASSERT_EQ(back->getEdges()->size(), graph->getEdges()->size());
    for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges()) {
        const osg::ref_ptr<Data::Edge> other = back->getEdges()->value(edge->getId());
        ASSERT_TRUE(other.valid());
        EXPECT_EQ(other->getName(), edge->getName());
        EXPECT_EQ(other->isOriented(), edge->isOriented());
        // Endpoints are compared by id because the two graphs hold different node objects.
        EXPECT_EQ(other->getSrcNode()->getId(), edge->getSrcNode()->getId());
        EXPECT_EQ(other->getDstNode()->getId(), edge->getDstNode()->getId());
        EXPECT_EQ(other->getEdgeColor(), edge->getEdgeColor());
        EXPECT_EQ(other->getGraphMLId(), edge->getGraphMLId());
        EXPECT_EQ(back->attributeValue(other->getData(), 1),
                  graph->attributeValue(edge->getData(), 1));
    }
    ASSERT_EQ(back->getMetaNodes()->size(), 1);
    const osg::ref_ptr<Data::Node> meta = back->getMetaNodes()->first();
    EXPECT_EQ(meta->getName(), QStringLiteral("metaNode"));
    EXPECT_EQ(meta->getTargetPosition(), osg::Vec3f(9, 8, 7));
    EXPECT_TRUE(meta->getType()->isMeta());
    ASSERT_EQ(back->getMetaEdges()->size(), 2);
    for (const osg::ref_ptr<Data::Edge> &edge : *back->getMetaEdges()) {
        // This compares addresses: both meta edges must end at the very node object in the loaded
        // graph's map, not at a copy with equal contents.
        EXPECT_EQ(edge->getDstNode(), meta);
        EXPECT_TRUE(edge->isOriented());
    }
    // Nothing but the listed statements ran: no table was dropped by a name.
    EXPECT_EQ(count("SELECT COUNT(*) FROM graphs"), 1);
}

TEST_F(GraphStoreTest, SavingAStoredGraphAgainAddsALayoutOnly)
{
    std::unique_ptr<Data::Graph> graph = makeGraph();
    const auto first = GraphStoreDAO::storeGraph(graph.get(), QStringLiteral("one"), conn);
    ASSERT_EQ(first.outcome, GraphStoreDAO::Outcome::Stored);
    const qlonglong nodes = count("SELECT COUNT(*) FROM nodes");
    // Target and current position are moved together, so the result does not depend on which of
    // the two gets stored.
    graph->getNodes()->first()->setTargetPosition(osg::Vec3f(100, 200, 300));
    graph->getNodes()->first()->setCurrentPosition(osg::Vec3f(100, 200, 300));
    const auto second = GraphStoreDAO::storeGraph(graph.get(), QStringLiteral("two"), conn);
    ASSERT_EQ(second.outcome, GraphStoreDAO::Outcome::Stored);
    EXPECT_EQ(second.graphId, first.graphId);
    EXPECT_NE(second.layoutId, first.layoutId);
    // An unchanged node count shows that the second save reused the rows of the first and wrote
    // only what belongs to the new layout.
    EXPECT_EQ(count("SELECT COUNT(*) FROM nodes"), nodes);
    EXPECT_EQ(GraphStoreDAO::listLayouts(conn).size(), 2);

    std::unique_ptr<Data::Graph> one(
        Model::GraphStoreReader::loadGraph(first.graphId, first.layoutId, conn));
    std::unique_ptr<Data::Graph> two(
        Model::GraphStoreReader::loadGraph(first.graphId, second.layoutId, conn));
    ASSERT_TRUE(one && two);
    // The first node was made with x = 0 and i = 0, so layout one must still show it at the origin
    // although it was moved before layout two was saved.
    EXPECT_EQ(one->getNodes()->first()->getTargetPosition(), osg::Vec3f(0, 0, 0));
    EXPECT_EQ(two->getNodes()->first()->getTargetPosition(), osg::Vec3f(100, 200, 300));

    // Deleting a layout keeps the graph; deleting the graph takes every row along.
    EXPECT_TRUE(GraphStoreDAO::removeLayout(first.layoutId, conn));
    EXPECT_EQ(GraphStoreDAO::listLayouts(conn).size(), 1);
    EXPECT_TRUE(GraphStoreDAO::removeGraph(first.graphId, conn));
    EXPECT_TRUE(GraphStoreDAO::listLayouts(conn).isEmpty());
    EXPECT_EQ(tableCounts(), "graphs=0 layouts=0 nodes=0 edges=0 types=0 layout_node_states=0 "
                             "layout_edge_colors=0 layout_meta_nodes=0 layout_meta_edges=0");
}

// Here addGraph() has already inserted the graph's row, so storing must fill that row and not
// insert a second one.
TEST_F(GraphStoreTest, AGraphMadeWhileConnectedFillsItsOwnRow)
{
    std::unique_ptr<Data::Graph> graph(Model::GraphDAO::addGraph(QStringLiteral("loaded"), conn));
    ASSERT_TRUE(graph);
    Data::Type *type = graph->addType(QStringLiteral("node"));
    graph->addNode(QStringLiteral("only"), type, osg::Vec3f(1, 2, 3));
    const qlonglong id = graph->getId();
    const auto stored = GraphStoreDAO::storeGraph(graph.get(), QStringLiteral("l"), conn);
    ASSERT_EQ(stored.outcome, GraphStoreDAO::Outcome::Stored);
    EXPECT_EQ(stored.graphId, id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM graphs"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM nodes"), 1);
}

// The graph in memory still counts as stored while its row is gone. Saving must then report
// GraphDeleted, write no layout and leave the local nodes and id as they were.
TEST_F(GraphStoreTest, AGraphDeletedByAnotherViewerFailsAndKeepsEverythingInMemory)
{
    std::unique_ptr<Data::Graph> graph = makeGraph();
    const auto stored = GraphStoreDAO::storeGraph(graph.get(), QStringLiteral("mine"), conn);
    ASSERT_EQ(stored.outcome, GraphStoreDAO::Outcome::Stored);
    {
        // The inner block closes the second connection before the first viewer tries to save
        // again.
        OtherViewer other;
        ASSERT_TRUE(other.conn()->isOpen());
        // The other viewer sees the layout on refresh, and deletes the graph.
        ASSERT_EQ(GraphStoreDAO::listLayouts(other.conn()).size(), 1);
        ASSERT_TRUE(GraphStoreDAO::removeGraph(stored.graphId, other.conn()));
    }
    const int nodes = graph->getNodes()->size();
    const auto again = GraphStoreDAO::storeGraph(graph.get(), QStringLiteral("later"), conn);
    EXPECT_EQ(again.outcome, GraphStoreDAO::Outcome::GraphDeleted);
    EXPECT_EQ(graph->getNodes()->size(), nodes);
    EXPECT_EQ(graph->getId(), stored.graphId);
    EXPECT_EQ(count("SELECT COUNT(*) FROM layouts"), 0);
    QString error;
    EXPECT_EQ(Model::GraphStoreReader::loadGraph(stored.graphId, stored.layoutId, conn, &error),
              nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(GraphStoreTest, TwoViewersSavingAtOnceNeverMixTheirRows)
{
    // Each viewer saves its own graph and new layouts of one shared graph, several times,
    // on its own connection and thread; every layout must hold exactly its own positions.
    std::unique_ptr<Data::Graph> shared = makeGraph(200);
    const auto base = GraphStoreDAO::storeGraph(shared.get(), QStringLiteral("base"), conn);
    ASSERT_EQ(base.outcome, GraphStoreDAO::Outcome::Stored);
    // Small batches split the 208 nodes of a view over several statements, which gives the two
    // threads room to interleave.
    GraphStoreDAO::setBatchRows(50);
    std::unique_ptr<Data::Graph> mine[2] = {makeGraph(300, 1000.0f), makeGraph(300, 2000.0f)};
    // Built with the same 200 extra nodes as the shared graph, so the elements correspond. Setting
    // the id and the stored flag below makes them pass for copies that each viewer has open, told
    // apart by their x offset.
    std::unique_ptr<Data::Graph> views[2] = {makeGraph(200, 1000.0f), makeGraph(200, 2000.0f)};
    for (auto &view : views) {
        view->setId(shared->getId());
        view->setIsInDB(true);
    }
    int stored[2] = {0, 0};
    auto saver = [&](int which) {
        // Made inside the thread because Qt allows a connection to be used only from the thread
        // that created it.
        OtherViewer viewer;
        if (!viewer.conn()->isOpen())
            return;
        for (int round = 0; round < 3; ++round) {
            // Rounds 0 and 2 add layouts to the shared graph and round 1 stores the viewer's own
            // graph, so both kinds of save can overlap.
            Data::Graph *graph = round == 1 ? mine[which].get() : views[which].get();
            const auto result = GraphStoreDAO::storeGraph(
                graph, QStringLiteral("viewer %1 round %2").arg(which).arg(round), viewer.conn());
            if (result.outcome == GraphStoreDAO::Outcome::Stored)
                ++stored[which];
        }
    };
    std::thread first(saver, 0);
    std::thread second(saver, 1);
    // Both joins must come before the counters are read. Each thread writes only its own element
    // of stored, so no lock is needed.
    first.join();
    second.join();
    EXPECT_EQ(stored[0], 3);
    EXPECT_EQ(stored[1], 3);
    // The shared graph plus one per viewer makes 3 graphs; the base layout plus three per viewer
    // makes 1 + 2 * 3 = 7 layouts.
    EXPECT_EQ(count("SELECT COUNT(*) FROM graphs"), 3);
    // The next query unpacks the x arrays into one row per node and counts the layouts that are
    // wrong. A stray row of viewer 0 in a layout of viewer 1 lowers its minimum to 1000; a stray
    // row the other way makes the row count too high.
    EXPECT_EQ(count("SELECT COUNT(*) FROM layouts"), 7);
    // A layout of viewer v has all its nodes, all at v's x offset (its first node at
    // 1000 or 2000), and nothing of the other viewer.
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT l.layout_id FROM layouts l JOIN "
                    "(SELECT s.layout_id, unnest(s.x) AS x FROM layout_node_states s) p "
                    "ON p.layout_id = l.layout_id WHERE l.layout_name LIKE 'viewer%' GROUP BY "
                    "l.layout_id, l.layout_name HAVING COUNT(*) <> (SELECT COUNT(*) FROM nodes "
                    "WHERE graph_id = l.graph_id) OR MIN(p.x) <> CASE WHEN l.layout_name LIKE "
                    "'viewer 0%' THEN 1000 ELSE 2000 END) AS wrong"),
              0);
}

TEST_F(GraphStoreTest, CancelInTheMiddleLeavesTheDatabaseAsBefore)
{
    std::unique_ptr<Data::Graph> graph = makeGraph(500);
    GraphStoreDAO::setBatchRows(100);
    const QString before = tableCounts();
    int calls = 0;
    // The callback agrees three times and refuses on the fourth call, when the save is already
    // under way.
    const auto result = GraphStoreDAO::storeGraph(graph.get(), QStringLiteral("big"), conn,
                                                  [&calls](int) { return ++calls < 4; });
    EXPECT_EQ(result.outcome, GraphStoreDAO::Outcome::Cancelled);
    // Exactly 4 also shows that the callback is not asked again after it has refused.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(tableCounts(), before);
    EXPECT_FALSE(graph->isInDB());
    // The connection is usable afterwards.
    EXPECT_EQ(GraphStoreDAO::storeGraph(graph.get(), QStringLiteral("big"), conn).outcome,
              GraphStoreDAO::Outcome::Stored);
}

TEST_F(GraphStoreTest, ServerStoppingInTheMiddleStoresNothingAndKeepsTheGraph)
{
    std::unique_ptr<Data::Graph> graph = makeGraph(500);
    GraphStoreDAO::setBatchRows(100);
    const QString before = tableCounts();
    int calls = 0;
    bool stopped = false;
    const auto result =
        GraphStoreDAO::storeGraph(graph.get(), QStringLiteral("big"), conn, [&](int) {
            // The server stops during the third call, yet the callback still returns true, so the
            // save has to end through the database error and not as a cancellation.
            if (++calls == 3)
                stopped = TestDatabase::cluster(QStringLiteral("stop"));
            return true;
        });
    // If the server never stopped, the outcome would prove nothing. It is started again before the
    // other checks, so that a failing one does not leave later tests without a server.
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(TestDatabase::cluster(QStringLiteral("start")));
    EXPECT_EQ(result.outcome, GraphStoreDAO::Outcome::Failed);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_FALSE(graph->isInDB());
    // 8 named and 500 extra nodes make 508; the meta node is not in this map.
    EXPECT_EQ(graph->getNodes()->size(), int(std::size(oddNames)) + 500);

    // The old connection died with the server. Resetting first destroys the old DB before the new
    // one is built, whereas assignment alone would have both alive for a moment.
    db.reset();
    db = std::make_unique<Model::DB>();
    conn = db->getConnection();
    ASSERT_TRUE(conn->isOpen());
    EXPECT_EQ(tableCounts(), before);
}

} // namespace
