// The data-access objects and Model::DB against the live test server (pg_cluster.sh).
#include "MessageLog.h"
#include "TestDatabase.h"
#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/GraphLayout.h"
#include "data/Node.h"
#include "data/Type.h"
#include "model/DB.h"
#include "model/EdgeDAO.h"
#include "model/GraphDAO.h"
#include "model/GraphLayoutDAO.h"
#include "model/NodeDAO.h"
#include "model/TypeDAO.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gives each test an open connection to emptied tables and a log of the messages written since
// then. A failed assertion in SetUp keeps the test body from running.
class LiveDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The port has to be set before Model::DB is made, because making it already opens the
        // connection.
        ASSERT_TRUE(TestDatabase::useTestPort()) << "no test server configured";
        db = std::make_unique<Model::DB>();
        conn = db->getConnection();
        ASSERT_TRUE(conn->isOpen());
        ASSERT_TRUE(TestDatabase::clearTables(conn));
        // Created after the opening, so the counts in the tests do not include the message of the
        // first connect.
        log = std::make_unique<MessageLog>();
    }

    void TearDown() override
    {
        // The database goes first and the log last, so that messages written while closing are
        // searched for the password too. conn came from db and is not used after this.
        db.reset();
        const QString pass = TestDatabase::password();
        // An empty password would make the search below meaningless, so it counts as a failure.
        ASSERT_FALSE(pass.isEmpty());
        EXPECT_FALSE(log->mentions(pass)) << "the password reached the debug output";
        log.reset();
    }

    // The table name is put into the statement as text, since SQL cannot bind identifiers; pass
    // literals only.
    qlonglong count(const char *table)
    {
        return TestDatabase::scalar(
            conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
    }

    // The caller owns the graph. The result is null when the insert failed, so tests assert it
    // before use.
    std::unique_ptr<Data::Graph> storedGraph(const QString &name)
    {
        return std::unique_ptr<Data::Graph>(Model::GraphDAO::addGraph(name, conn));
    }

    // Writes rows straight into the table, past the Data objects, with ids from and to both
    // included: 13 and 15 give three rows. A failed insert ends only this helper; the calling test
    // records the failure and runs on.
    void insertElements(qlonglong graphId, const char *table, qlonglong from, qlonglong to)
    {
        const QString column = QLatin1String(table) == QLatin1String("nodes")
                                   ? QStringLiteral("node_id")
                                   : QStringLiteral("edge_id");
        // The two-argument arg fills %1 and %2 at once; the later calls each fill the lowest
        // number left, so their order matters.
        ASSERT_TRUE(TestDatabase::exec(
            conn, QStringLiteral("INSERT INTO %1 (%2, graph_id) SELECT i, %3 FROM "
                                 "generate_series(%4, %5) AS i")
                      .arg(QLatin1String(table), column)
                      .arg(graphId)
                      .arg(from)
                      .arg(to)));
    }

    std::unique_ptr<Model::DB> db;
    QSqlDatabase *conn = nullptr;
    std::unique_ptr<MessageLog> log;
};

// Graphs handed out by getGraphs belong to the caller.
struct GraphList
{
    QMap<qlonglong, Data::Graph *> map;
    // The list is filled by brace initialisation from the returned map. Do not copy one, or both
    // copies would delete the same graphs.
    ~GraphList() { qDeleteAll(map); }
};

// The same for layouts handed out by getLayouts. Declare it after the owner of the graph, so that
// the layouts are destroyed before the graph they point to.
struct LayoutList
{
    QMap<qlonglong, Data::GraphLayout *> map;
    ~LayoutList() { qDeleteAll(map); }
};

// The connection is registered under Qt's default name, so only one Model::DB can sensibly exist
// at a time.
TEST_F(LiveDatabase, OpenedFromTheConfiguration)
{
    EXPECT_EQ(conn->connectionName(), QLatin1String(QSqlDatabase::defaultConnection));
    EXPECT_EQ(conn->driverName(), QStringLiteral("QPSQL"));
}

TEST_F(LiveDatabase, OpeningAnOpenConnectionAgainIsRefused)
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    // False here means that nothing was opened anew, not that the connection is unusable; the
    // count at the end still runs on it.
    EXPECT_FALSE(db->openConnection(
        config->getValue("Model.DB.HostName"), config->getValue("Model.DB.DbName"),
        config->getValue("Model.DB.UserName"), TestDatabase::password()));
    EXPECT_EQ(log->count("[Model::DB::openConnection] Database connection already open."), 1);
    EXPECT_TRUE(conn->isOpen());
    EXPECT_EQ(count("graphs"), 0);
}

TEST_F(LiveDatabase, ClosingLogsOnceAndReopeningWorks)
{
    db->closeConnection();
    // The second call finds the connection closed and must add no message, hence the count of 1
    // below.
    db->closeConnection();
    EXPECT_EQ(log->count("[Model::DB::closeConnection] Database connection closed."), 1);
    EXPECT_FALSE(conn->isOpen());
    App::ConfigStore *config = App::ConfigStore::getInstance();
    EXPECT_TRUE(db->openConnection(
        config->getValue("Model.DB.HostName"), config->getValue("Model.DB.DbName"),
        config->getValue("Model.DB.UserName"), TestDatabase::password()));
    // Only the fixed part of the message is given; what follows it depends on the configuration.
    EXPECT_EQ(log->count("[Model::DB::openConnection] Opened DB connection to "), 1);
    EXPECT_EQ(count("graphs"), 0);
}

TEST_F(LiveDatabase, WrongPasswordFailsWithTheServersTextAndIsNotLogged)
{
    // The fixture's connection is given up first, so that the next Model::DB does not meet one
    // already open under the same name.
    db.reset();
    App::ConfigStore *config = App::ConfigStore::getInstance();
    const QString right = TestDatabase::password();
    const QString wrong = QStringLiteral("wrong-password-of-the-test");
    config->setValue(QStringLiteral("Model.DB.Pass"), wrong);
    {
        // The constructor reads the changed password. The check is an EXPECT, not an ASSERT, so a
        // failure still reaches the line that restores the right one.
        Model::DB refused;
        EXPECT_FALSE(refused.getConnection()->isOpen());
    }
    // ConfigStore is one shared instance, so a wrong value left here would outlast this test.
    config->setValue(QStringLiteral("Model.DB.Pass"), right);
    EXPECT_EQ(log->count("[Model::DB::openConnection] Could not establish database connection: "),
              1);
    // This is PostgreSQL's own wording in English; a server set to report in another language
    // would not match.
    EXPECT_TRUE(log->mentions(QStringLiteral("password authentication failed")));
    EXPECT_FALSE(log->mentions(wrong));
}

TEST_F(LiveDatabase, EmptyDatabaseHasNoGraphsAndNoError)
{
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched fails
    // the test. The other tests with an error flag do the same.
    bool error = true;
    GraphList graphs{Model::GraphDAO::getGraphs(conn, &error)};
    EXPECT_FALSE(error);
    EXPECT_TRUE(graphs.map.isEmpty());
}

// Adding by name inserts the row and returns a graph that already carries the database's id, the
// connection and the stored mark.
TEST_F(LiveDatabase, AddGraphByNameStoresIt)
{
    auto graph = storedGraph(QStringLiteral("first"));
    ASSERT_TRUE(graph);
    EXPECT_TRUE(graph->isInDB());
    EXPECT_GT(graph->getId(), 0);
    EXPECT_EQ(graph->getName(), QStringLiteral("first"));
    EXPECT_EQ(graph->getConn(), conn);
    EXPECT_EQ(graph->getEleIdCounter(), 0);
    EXPECT_EQ(graph->getLayoutIdCounter(), 0);
    EXPECT_EQ(log->count("[Model::GraphDAO::addGraph] Graph was added to DB: "), 1);
    EXPECT_TRUE(log->mentions(graph->toString()));
    // The tables were emptied before the test, so this query has a single row to read.
    EXPECT_EQ(TestDatabase::scalar(conn, QStringLiteral("SELECT graph_id FROM graphs")),
              graph->getId());
}

// A graph with no rows in the other tables must still be listed, and a missing maximum must read
// as 0.
TEST_F(LiveDatabase, GraphWithoutLayoutsOrElementsHasZeroCounters)
{
    auto stored = storedGraph(QStringLiteral("bare"));
    ASSERT_TRUE(stored);
    bool error = true;
    GraphList graphs{Model::GraphDAO::getGraphs(conn, &error)};
    EXPECT_FALSE(error);
    ASSERT_EQ(graphs.map.size(), 1);
    Data::Graph *graph = graphs.map.value(stored->getId());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->getName(), QStringLiteral("bare"));
    EXPECT_EQ(graph->getLayoutIdCounter(), 0);
    EXPECT_EQ(graph->getEleIdCounter(), 0);
    EXPECT_EQ(graph->getConn(), conn);
}

// Nodes and edges of a graph draw their ids from one counter, so the larger maximum of the two
// tables counts. The first graph has nodes up to 12 and edges up to 15, which gives 15; the second
// gives 42. A maximum taken over all graphs would wrongly give 42 for both.
TEST_F(LiveDatabase, ElementCounterIsTheLargestNodeOrEdgeId)
{
    auto first = storedGraph(QStringLiteral("a"));
    auto second = storedGraph(QStringLiteral("b"));
    ASSERT_TRUE(first && second);
    insertElements(first->getId(), "nodes", 1, 12);
    insertElements(first->getId(), "edges", 13, 15);
    insertElements(second->getId(), "nodes", 1, 40);
    insertElements(second->getId(), "edges", 41, 42);

    bool error = true;
    GraphList graphs{Model::GraphDAO::getGraphs(conn, &error)};
    EXPECT_FALSE(error);
    ASSERT_EQ(graphs.map.size(), 2);
    EXPECT_EQ(graphs.map.value(first->getId())->getEleIdCounter(), 15);
    EXPECT_EQ(graphs.map.value(second->getId())->getEleIdCounter(), 42);
}

TEST_F(LiveDatabase, LayoutCounterIsTheLargestLayoutId)
{
    auto graph = storedGraph(QStringLiteral("layouts"));
    ASSERT_TRUE(graph);
    std::unique_ptr<Data::GraphLayout> one(
        Model::GraphLayoutDAO::addLayout(QStringLiteral("one"), graph.get(), conn));
    std::unique_ptr<Data::GraphLayout> two(
        Model::GraphLayoutDAO::addLayout(QStringLiteral("two"), graph.get(), conn));
    ASSERT_TRUE(one && two);
    // Two layouts next to three nodes show that the counters do not disturb each other: the
    // element counter must be 3.
    insertElements(graph->getId(), "nodes", 1, 3);

    // The error pointer is optional; null is accepted.
    GraphList graphs{Model::GraphDAO::getGraphs(conn, nullptr)};
    ASSERT_EQ(graphs.map.size(), 1);
    // Layout ids come from the database, so the test compares with the larger of the two and
    // assumes no fixed number.
    EXPECT_EQ(graphs.map.first()->getLayoutIdCounter(), std::max(one->getId(), two->getId()));
    EXPECT_EQ(graphs.map.first()->getEleIdCounter(), 3);
}

TEST_F(LiveDatabase, AddLayoutStoresAnUnstoredGraphFirst)
{
    Data::Graph graph(1, QStringLiteral("simple"), 0, 0, conn);
    // This row takes id 1, which the graph in memory also has. The 2 expected below can therefore
    // only come from the database.
    ASSERT_TRUE(TestDatabase::exec(conn, "INSERT INTO graphs (graph_name) VALUES ('other')"));
    std::unique_ptr<Data::GraphLayout> layout(
        Model::GraphLayoutDAO::addLayout(QStringLiteral("new Layout"), &graph, conn));
    ASSERT_TRUE(layout);
    EXPECT_TRUE(graph.isInDB());
    EXPECT_EQ(graph.getId(), 2) << "the graph takes the id the database gave it";
    EXPECT_EQ(log->count("[Model::GraphDAO::addGraph] Graph was added to DB and it's ID was set "
                         "to: "),
              1);
    EXPECT_TRUE(layout->isInDB());
    EXPECT_EQ(layout->getGraph(), &graph);
    EXPECT_EQ(layout->getName(), QStringLiteral("new Layout"));
    // The layout's row must refer to the new id 2; a graph id read before the graph was stored
    // would be 1.
    EXPECT_EQ(TestDatabase::scalar(conn, QStringLiteral("SELECT graph_id FROM layouts WHERE "
                                                        "layout_id = %1")
                                             .arg(layout->getId())),
              2);
    EXPECT_EQ(log->count("[Model::GraphLayoutDAO::addLayout] GraphLayout was added to DB: "), 1);
    EXPECT_TRUE(log->mentions(layout->toString()));
}

// Data::Graph passes the request on to the database through its own connection, and its layout
// counter then follows the id the layout was given.
TEST_F(LiveDatabase, GraphAddLayoutGoesThroughTheDatabase)
{
    auto graph = storedGraph(QStringLiteral("g"));
    ASSERT_TRUE(graph);
    Data::GraphLayout *layout = graph->addLayout(QStringLiteral("new Layout"));
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->isInDB());
    EXPECT_EQ(graph->getLayoutIdCounter(), layout->getId());
    EXPECT_EQ(count("layouts"), 1);

    // A fresh copy of the graph reads the stored layout back.
    Data::Graph copy(graph->getId(), graph->getName(), 0, 0, conn);
    // Marked by hand, because a graph that is not stored gets an empty list without a query.
    // Reading then has to raise the counter from the 0 passed above.
    copy.setIsInDB(true);
    bool error = true;
    const Data::Graph::LayoutMap layouts = copy.getLayouts(&error);
    EXPECT_FALSE(error);
    ASSERT_EQ(layouts.size(), 1);
    EXPECT_EQ(layouts.first()->getName(), QStringLiteral("new Layout"));
    EXPECT_EQ(copy.getLayoutIdCounter(), layout->getId());
}

TEST_F(LiveDatabase, AddGraphOfAStoredGraphRunsNoStatement)
{
    auto graph = storedGraph(QStringLiteral("stored"));
    ASSERT_TRUE(graph);
    const qlonglong id = graph->getId();
    // Drops the message from storing the graph, so an empty log afterwards shows that the second
    // call did nothing.
    log->clear();
    EXPECT_TRUE(Model::GraphDAO::addGraph(graph.get(), conn));
    EXPECT_TRUE(log->messages().isEmpty());
    EXPECT_EQ(count("graphs"), 1);
    EXPECT_EQ(graph->getId(), id);
}

TEST_F(LiveDatabase, AddGraphOfNullIsRefused)
{
    // The cast names the overload that takes a graph, as opposed to the one that takes a name.
    EXPECT_FALSE(Model::GraphDAO::addGraph(static_cast<Data::Graph *>(nullptr), conn));
    EXPECT_EQ(log->count("[Model::GraphDAO::addGraph] Invalid parameter - graph is NULL"), 1);
    EXPECT_EQ(count("graphs"), 0);
}

TEST_F(LiveDatabase, LayoutOperationsRefuseANullGraph)
{
    EXPECT_EQ(Model::GraphLayoutDAO::addLayout(QStringLiteral("l"), nullptr, conn), nullptr);
    EXPECT_EQ(log->count("[Model::GraphLayoutDAO::addLayout] Invalid parameter - graph is NULL"),
              1);
    // Starts as false because an error is expected here. The returned map is empty in either case,
    // so only the flag tells a refusal from a graph without layouts.
    bool error = false;
    EXPECT_TRUE(Model::GraphLayoutDAO::getLayouts(nullptr, conn, &error).isEmpty());
    EXPECT_TRUE(error);
    EXPECT_EQ(log->count("[Model::GraphLayoutDAO::getLayouts] Invalid parameter - graph is NULL"),
              1);
}

// Unlike a null graph, one that is not stored is a normal case: it cannot have rows yet, so the
// answer is empty, with no error and no message.
TEST_F(LiveDatabase, LayoutsOfAnUnstoredGraphAreEmptyWithoutError)
{
    Data::Graph graph(1, QStringLiteral("simple"), 0, 0, conn);
    bool error = true;
    EXPECT_TRUE(Model::GraphLayoutDAO::getLayouts(&graph, conn, &error).isEmpty());
    EXPECT_FALSE(error);
    EXPECT_TRUE(log->messages().isEmpty());
}

// Each graph has one layout, so a query without the graph id would return two.
TEST_F(LiveDatabase, GetLayoutsReadsOnlyTheGraphsLayouts)
{
    auto graph = storedGraph(QStringLiteral("mine"));
    auto other = storedGraph(QStringLiteral("theirs"));
    ASSERT_TRUE(graph && other);
    std::unique_ptr<Data::GraphLayout> a(
        Model::GraphLayoutDAO::addLayout(QStringLiteral("a"), graph.get(), conn));
    std::unique_ptr<Data::GraphLayout> b(
        Model::GraphLayoutDAO::addLayout(QStringLiteral("b"), other.get(), conn));
    ASSERT_TRUE(a && b);
    bool error = true;
    LayoutList layouts{Model::GraphLayoutDAO::getLayouts(graph.get(), conn, &error)};
    EXPECT_FALSE(error);
    ASSERT_EQ(layouts.map.size(), 1);
    Data::GraphLayout *read = layouts.map.value(a->getId());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getName(), QStringLiteral("a"));
    // The layouts read back are new objects that point to the very graph passed in, so that graph
    // must outlive them.
    EXPECT_EQ(read->getGraph(), graph.get());
    EXPECT_EQ(read->getConn(), conn);
}

TEST_F(LiveDatabase, NamesAreBoundNotSpliced)
{
    // Put into the statement as text, the quote would end the value and the rest would run as SQL.
    // Bound, the name comes back character for character.
    const QString name = QStringLiteral("x'); DROP TABLE graphs; --");
    auto graph = storedGraph(name);
    ASSERT_TRUE(graph);
    GraphList graphs{Model::GraphDAO::getGraphs(conn, nullptr)};
    ASSERT_EQ(graphs.map.size(), 1);
    EXPECT_EQ(graphs.map.first()->getName(), name);
}

// With nothing stored there is no row to delete, yet the results differ: true for the type, false
// for the node and the edge. No message is logged, so false alone does not mean a database error.
TEST_F(LiveDatabase, NeverStoredTypeIsRemovedButNeverStoredNodeIsNot)
{
    auto graph = storedGraph(QStringLiteral("g"));
    ASSERT_TRUE(graph);
    Data::Type *type = graph->addType(QStringLiteral("node"));
    osg::ref_ptr<Data::Node> node = graph->addNode(QStringLiteral("n"), type);
    osg::ref_ptr<Data::Edge> edge = graph->addEdge(QStringLiteral("e"), node, node, type, false);
    log->clear();
    EXPECT_TRUE(Model::TypeDAO::removeType(type, conn));
    EXPECT_FALSE(Model::NodeDAO::removeNode(node.get(), conn));
    EXPECT_FALSE(Model::EdgeDAO::removeEdge(edge.get(), conn));
    EXPECT_TRUE(log->messages().isEmpty());
}

// The elements are marked as stored but their graph is not. The node is then refused and the type
// still reports success, both silently.
TEST_F(LiveDatabase, NodeOfAnUnstoredGraphIsNotRemoved)
{
    Data::Graph graph(1, QStringLiteral("simple"), 0, 0, conn);
    Data::Type *type = graph.addType(QStringLiteral("node"));
    osg::ref_ptr<Data::Node> node = graph.addNode(QStringLiteral("n"), type);
    node->setIsInDB(true);
    type->setIsInDB(true);
    EXPECT_FALSE(Model::NodeDAO::removeNode(node.get(), conn));
    EXPECT_TRUE(Model::TypeDAO::removeType(type, conn));
    EXPECT_TRUE(log->messages().isEmpty());
}

// The connection is open here, so it is the null argument that gets reported.
TEST_F(LiveDatabase, RemovalsRefuseNullArguments)
{
    EXPECT_FALSE(Model::NodeDAO::removeNode(nullptr, conn));
    EXPECT_FALSE(Model::EdgeDAO::removeEdge(nullptr, conn));
    EXPECT_FALSE(Model::TypeDAO::removeType(nullptr, conn));
    EXPECT_EQ(log->count("[Model::NodeDAO::removeNode] Invalid parameter - node is NULL."), 1);
    EXPECT_EQ(log->count("[Model::EdgeDAO::removeEdge] Invalid parameter - edge is NULL."), 1);
    EXPECT_EQ(log->count("[Model::TypeDAO::removeType] Invalid parameter - type is NULL."), 1);
}

TEST_F(LiveDatabase, StoredElementsAreDeletedByGraphAndId)
{
    auto graph = storedGraph(QStringLiteral("g"));
    auto other = storedGraph(QStringLiteral("other"));
    ASSERT_TRUE(graph && other);
    // One counter numbers types, nodes and edges alike, which gives the ids noted on these lines.
    Data::Type *type = graph->addType(QStringLiteral("node"));                             // id 1
    osg::ref_ptr<Data::Node> a = graph->addNode(QStringLiteral("a"), type);                // id 2
    osg::ref_ptr<Data::Node> b = graph->addNode(QStringLiteral("b"), type);                // id 3
    osg::ref_ptr<Data::Edge> edge = graph->addEdge(QStringLiteral("e"), a, b, type, true); // 4
    // Both graphs get rows with the same ids, so a deletion that matched the id without the graph
    // would also hit the other graph.
    for (const Data::Graph *g : {graph.get(), other.get()}) {
        insertElements(g->getId(), "nodes", 2, 3);
        insertElements(g->getId(), "edges", 4, 4);
        ASSERT_TRUE(TestDatabase::exec(
            conn, QStringLiteral("INSERT INTO types (type_id, graph_id) VALUES (1, %1)")
                      .arg(g->getId())));
    }
    // The rows were written past the objects, so the objects must be marked by hand; otherwise the
    // removals would not touch the tables.
    a->setIsInDB(true);
    edge->setIsInDB(true);
    type->setIsInDB(true);

    EXPECT_TRUE(Model::EdgeDAO::removeEdge(edge.get(), conn));
    EXPECT_TRUE(Model::NodeDAO::removeNode(a.get(), conn));
    EXPECT_TRUE(Model::TypeDAO::removeType(type, conn));
    // One row of each kind goes: edges 2 to 1, nodes 4 to 3, types 2 to 1.
    EXPECT_EQ(count("edges"), 1);
    EXPECT_EQ(count("nodes"), 3);
    EXPECT_EQ(count("types"), 1);
    // Each arg returns a new string, so the pattern can be filled again for every table.
    const QString left = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE graph_id = %2");
    EXPECT_EQ(TestDatabase::scalar(conn, left.arg("nodes").arg(other->getId())), 2);
    EXPECT_EQ(TestDatabase::scalar(conn, left.arg("edges").arg(other->getId())), 1);
    EXPECT_EQ(TestDatabase::scalar(conn, left.arg("types").arg(other->getId())), 1);
    // Node a had id 2, so the row left for this graph must be that of b, 3.
    EXPECT_EQ(
        TestDatabase::scalar(
            conn,
            QStringLiteral("SELECT node_id FROM nodes WHERE graph_id = %1").arg(graph->getId())),
        3);
}

TEST_F(LiveDatabase, GraphRemovalOfAStoredNodeDeletesItsRow)
{
    auto graph = storedGraph(QStringLiteral("g"));
    ASSERT_TRUE(graph);
    Data::Type *type = graph->addType(QStringLiteral("node"));
    osg::ref_ptr<Data::Node> node = graph->addNode(QStringLiteral("n"), type);
    // Equal bounds insert a single row, with the id the node has in memory.
    insertElements(graph->getId(), "nodes", node->getId(), node->getId());
    node->setIsInDB(true);
    graph->removeNode(node);
    // The node leaves the graph in memory as well as the table. The local ref_ptr keeps it alive,
    // so its id can still be read.
    EXPECT_FALSE(graph->getNodes()->contains(node->getId()));
    EXPECT_EQ(count("nodes"), 0);
}

} // namespace
