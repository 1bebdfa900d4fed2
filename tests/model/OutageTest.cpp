// A server that goes away in the middle of a run, on a private cluster of its own (the
// other database tests may be running against theirs at the same time).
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
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

// A stored graph with one stored type, node and edge; the fixture reopens the connection
// and then stops the server right before the operation under test.
struct Stored
{
    QSqlDatabase *conn;
    Data::Graph *graph;
    Data::Type *type;
    osg::ref_ptr<Data::Node> node; // without edges, so its removal goes to the database first
    osg::ref_ptr<Data::Edge> edge;
};

struct OutageCase
{
    const char *name;
    const char *operation;
    // Runs the operation; true when it reported failure as it should.
    std::function<bool(Stored &)> fails;
};

void PrintTo(const OutageCase &c, std::ostream *os)
{
    *os << c.name;
}

const OutageCase cases[] = {
    {"AddGraphByName", "GraphDAO::addGraph",
     [](Stored &s) {
         return Model::GraphDAO::addGraph(QStringLiteral("late"), s.conn) == nullptr;
     }},
    {"AddExistingGraph", "GraphDAO::addGraph",
     [](Stored &s) {
         Data::Graph local(1, QStringLiteral("simple"), 0, 0, s.conn);
         return !Model::GraphDAO::addGraph(&local, s.conn) && !local.isInDB();
     }},
    {"GetGraphs", "GraphDAO::getGraphs",
     [](Stored &s) {
         bool error = false;
         return Model::GraphDAO::getGraphs(s.conn, &error).isEmpty() && error;
     }},
    {"AddLayout", "GraphLayoutDAO::addLayout",
     [](Stored &s) {
         return Model::GraphLayoutDAO::addLayout(QStringLiteral("l"), s.graph, s.conn) == nullptr;
     }},
    {"GetLayouts", "GraphLayoutDAO::getLayouts",
     [](Stored &s) {
         bool error = false;
         return Model::GraphLayoutDAO::getLayouts(s.graph, s.conn, &error).isEmpty() && error;
     }},
    {"RemoveNode", "NodeDAO::removeNode",
     [](Stored &s) {
         s.graph->removeNode(s.node);
         return s.graph->getNodes()->contains(s.node->getId()) && s.node->isInDB();
     }},
    {"RemoveEdge", "EdgeDAO::removeEdge",
     [](Stored &s) {
         s.graph->removeEdge(s.edge);
         return s.graph->getEdges()->contains(s.edge->getId()) && s.edge->isInDB();
     }},
    {"RemoveType", "TypeDAO::removeType",
     [](Stored &s) {
         s.graph->removeType(s.type);
         return s.graph->getTypes()->contains(s.type->getId()) && s.type->isInDB();
     }},
};

class ServerOutage : public ::testing::TestWithParam<OutageCase>
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(TestDatabase::useTestPort()) << "no test server configured";
        db = new Model::DB();
        ASSERT_TRUE(db->getConnection()->isOpen());
        ASSERT_TRUE(TestDatabase::clearTables(db->getConnection()));
    }

    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    bool reopen()
    {
        App::ConfigStore *config = App::ConfigStore::getInstance();
        db->closeConnection();
        return db->openConnection(
            config->getValue("Model.DB.HostName"), config->getValue("Model.DB.DbName"),
            config->getValue("Model.DB.UserName"), config->getValue("Model.DB.Pass"));
    }

    static Model::DB *db;
};

Model::DB *ServerOutage::db = nullptr;

TEST_P(ServerOutage, NextOperationFailsWithItsQueryMessageAndTheGraphStays)
{
    ASSERT_TRUE(db);
    ASSERT_TRUE(reopen());
    QSqlDatabase *conn = db->getConnection();
    std::unique_ptr<Data::Graph> graph(Model::GraphDAO::addGraph(QStringLiteral("g"), conn));
    ASSERT_TRUE(graph);
    Stored s{conn, graph.get(), graph->addType(QStringLiteral("node")), nullptr, nullptr};
    s.node = graph->addNode(QStringLiteral("lone"), s.type);
    osg::ref_ptr<Data::Node> a = graph->addNode(QStringLiteral("a"), s.type);
    osg::ref_ptr<Data::Node> b = graph->addNode(QStringLiteral("b"), s.type);
    s.edge = graph->addEdge(QStringLiteral("e"), a, b, s.type, false);
    s.type->setIsInDB(true);
    s.node->setIsInDB(true);
    s.edge->setIsInDB(true);
    const int nodes = graph->getNodes()->size();

    ASSERT_TRUE(TestDatabase::cluster(QStringLiteral("stop")));
    MessageLog log;
    const bool failed = GetParam().fails(s);
    const QString message = QStringLiteral("[Model::%1] Could not perform query on DB: ")
                                .arg(QLatin1String(GetParam().operation));
    const int logged = log.count(message);
    ASSERT_TRUE(TestDatabase::cluster(QStringLiteral("start")));

    EXPECT_TRUE(failed);
    EXPECT_EQ(logged, 1) << log.messages().join('\n').toStdString();
    EXPECT_FALSE(log.mentions(TestDatabase::password()));

    // The program runs on: the in-memory graph is whole and still grows; the lost
    // connection now reads as not open, so the next operation says so.
    EXPECT_EQ(graph->getNodes()->size(), nodes);
    EXPECT_TRUE(graph->addNode(QStringLiteral("c"), s.type).valid());
    bool error = false;
    EXPECT_TRUE(Model::GraphDAO::getGraphs(conn, &error).isEmpty());
    EXPECT_TRUE(error);

    // After the server is back a new opening works again.
    ASSERT_TRUE(reopen());
    EXPECT_GE(TestDatabase::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM graphs")), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, ServerOutage, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<OutageCase> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
