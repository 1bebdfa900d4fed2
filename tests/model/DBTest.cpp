// Model::DB and the data-access objects without a server: closed and null connections,
// unreachable and silent servers.
#include "model/DB.h"

#include "MessageLog.h"
#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "data/GraphLayout.h"
#include "data/Node.h"
#include "data/Type.h"
#include "model/EdgeDAO.h"
#include "model/GraphDAO.h"
#include "model/GraphLayoutDAO.h"
#include "model/NodeDAO.h"
#include "model/TypeDAO.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The shared end of the message that the tested operations log, after their own name, for a null
// or a closed connection.
const QString notOpened = QStringLiteral("Connection to DB not opened.");

// A port on 127.0.0.1 that nothing listens on (the machine's own server is never reached).
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // Must be read before close(), since a server that is not listening reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Fills the shared ConfigStore that Model::DB reads when it is made, so call this first. The
// values stay until something overwrites them.
void setDbConfig(const QString &host, const QString &dbName, const QString &user,
                 const QString &pass)
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    config->setValue(QStringLiteral("Model.DB.HostName"), host);
    config->setValue(QStringLiteral("Model.DB.DbName"), dbName);
    config->setValue(QStringLiteral("Model.DB.UserName"), user);
    config->setValue(QStringLiteral("Model.DB.Pass"), pass);
}

class UnreachableServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings hold no port, and libpq then takes it from PGPORT. That sends the
        // connection attempt to a port where it is refused.
        qputenv("PGPORT", QByteArray::number(closedPort()));
        setDbConfig(QStringLiteral("127.0.0.1"), QStringLiteral("graph3d"),
                    QStringLiteral("graph3d"), QStringLiteral("s3cret-not-logged"));
    }
};

TEST_F(UnreachableServer, FailedOpenIsLoggedWithoutThePassword)
{
    // The log comes before the database here, because the constructor makes the attempt that is to
    // be counted.
    MessageLog log;
    Model::DB db;
    EXPECT_FALSE(db.getConnection()->isOpen());
    EXPECT_EQ(log.count("[Model::DB::openConnection] Could not establish database connection: "),
              1);
    EXPECT_FALSE(log.mentions(QStringLiteral("s3cret-not-logged")));
}

TEST_F(UnreachableServer, ClosingANeverOpenedConnectionDoesNothing)
{
    Model::DB db;
    // Created after the database, so the failed attempt of the constructor is not in it and any
    // message would come from closeConnection.
    MessageLog log;
    db.closeConnection();
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_FALSE(db.getConnection()->isOpen());
}

// A failed opening must leave nothing behind that looks like an open connection. The second
// attempt is really made, and its own failure is the only one in this log.
TEST_F(UnreachableServer, AFailedOpenCanBeRepeated)
{
    Model::DB db;
    MessageLog log;
    EXPECT_FALSE(db.openConnection(QStringLiteral("127.0.0.1"), QStringLiteral("x"),
                                   QStringLiteral("y"), QStringLiteral("z")));
    EXPECT_EQ(log.count("[Model::DB::openConnection] Could not establish database connection: "),
              1);
    EXPECT_EQ(log.count("[Model::DB::openConnection] Database connection already open."), 0);
}

// Without a host the viewer works on local graphs: no connection is tried (nothing reaches a
// server listening where libpq would look first) and no error is logged, only one line that
// says so.
TEST(NoConfiguration, EmptyHostMakesNoConnectionAttempt)
{
    // A real listener makes an attempt visible: with the two variables below, libpq would connect
    // here if it were given no host.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    qputenv("PGHOST", "127.0.0.1");
    qputenv("PGPORT", QByteArray::number(listener.serverPort()));
    // A null, an empty and a blank host must all count as no host.
    for (const QString &host : {QString(), QStringLiteral(""), QStringLiteral("  ")}) {
        setDbConfig(host, QStringLiteral("graph3d"), QStringLiteral("graph3d"), QString());
        MessageLog log;
        {
            // The inner scope ends the database before the checks, so messages from closing it
            // would be counted too.
            Model::DB db;
            EXPECT_FALSE(db.getConnection()->isOpen());
        }
        // Waits up to 200 ms for a connection; false means that none came.
        EXPECT_FALSE(listener.waitForNewConnection(200));
        EXPECT_EQ(log.count("[Model::DB::openConnection]"), 0);
        EXPECT_EQ(log.count("[Model::DB::DB] No database host set"), 1);
        EXPECT_EQ(log.messages().size(), 1);
    }
    // The environment belongs to the whole process, so the variables are removed before other
    // tests run.
    qunsetenv("PGHOST");
    qunsetenv("PGPORT");
}

// Regression: a server that accepts the connection and then never answers used to block
// the opening (on the GUI thread) without limit.
TEST(SilentServer, OpeningGivesUpAfterTheConnectTimeout)
{
    QTcpServer silent; // the kernel completes the handshake; nobody ever answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    qputenv("PGPORT", QByteArray::number(silent.serverPort()));
    setDbConfig(QStringLiteral("127.0.0.1"), QStringLiteral("graph3d"), QStringLiteral("graph3d"),
                QStringLiteral("x"));
    MessageLog log;
    QElapsedTimer timer;
    timer.start();
    {
        Model::DB db;
        EXPECT_FALSE(db.getConnection()->isOpen());
    }
    // Taken after the database is gone, so opening and closing together must stay under 15
    // seconds.
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_EQ(log.count("[Model::DB::openConnection] Could not establish database connection: "),
              1);
}

// Every operation, given a null or a closed connection.
class NotOpened : public ::testing::TestWithParam<bool>
{
protected:
    // The parameter true selects a default-constructed QSqlDatabase, which reports that it is not
    // open; false selects a null pointer.
    QSqlDatabase *conn() { return GetParam() ? &closed : nullptr; }
    QString message(const char *operation) const
    {
        // For "GraphDAO::addGraph" this gives "[Model::GraphDAO::addGraph] Connection to DB not
        // opened."
        return QStringLiteral("[Model::%1] ").arg(QLatin1String(operation)) + notOpened;
    }

    QSqlDatabase closed;
    MessageLog log;
};

TEST_P(NotOpened, AddGraphByName)
{
    EXPECT_EQ(Model::GraphDAO::addGraph(QStringLiteral("g"), conn()), nullptr);
    EXPECT_EQ(log.count(message("GraphDAO::addGraph")), 1);
}

// A refused graph must stay as it was: not marked as stored, and still with its local id 1.
TEST_P(NotOpened, AddExistingGraph)
{
    Data::Graph graph(1, QStringLiteral("simple"), 0, 0, nullptr);
    EXPECT_FALSE(Model::GraphDAO::addGraph(&graph, conn()));
    EXPECT_FALSE(graph.isInDB());
    EXPECT_EQ(graph.getId(), 1);
    EXPECT_EQ(log.count(message("GraphDAO::addGraph")), 1);
}

// The empty map alone would look like an empty database; the flag shows the failure.
TEST_P(NotOpened, GetGraphs)
{
    bool error = false;
    EXPECT_TRUE(Model::GraphDAO::getGraphs(conn(), &error).isEmpty());
    EXPECT_TRUE(error);
    EXPECT_EQ(log.count(message("GraphDAO::getGraphs")), 1);
}

TEST_P(NotOpened, AddLayout)
{
    Data::Graph graph(1, QStringLiteral("simple"), 0, 0, nullptr);
    // The graph is not stored either, but the message must carry the name of addLayout, the
    // operation that was called.
    EXPECT_EQ(Model::GraphLayoutDAO::addLayout(QStringLiteral("l"), &graph, conn()), nullptr);
    EXPECT_EQ(log.count(message("GraphLayoutDAO::addLayout")), 1);
}

// With an open connection an unstored graph gives no error, so the flag shows that the connection
// is checked before the graph.
TEST_P(NotOpened, GetLayouts)
{
    Data::Graph graph(1, QStringLiteral("simple"), 0, 0, nullptr);
    bool error = false;
    EXPECT_TRUE(Model::GraphLayoutDAO::getLayouts(&graph, conn(), &error).isEmpty());
    EXPECT_TRUE(error);
    EXPECT_EQ(log.count(message("GraphLayoutDAO::getLayouts")), 1);
}

// The node is null as well, yet the connection is what gets reported, so it is checked first. The
// edge and type removals below keep the same order.
TEST_P(NotOpened, RemoveNode)
{
    EXPECT_FALSE(Model::NodeDAO::removeNode(nullptr, conn()));
    EXPECT_EQ(log.count(message("NodeDAO::removeNode")), 1);
}

TEST_P(NotOpened, RemoveEdge)
{
    EXPECT_FALSE(Model::EdgeDAO::removeEdge(nullptr, conn()));
    EXPECT_EQ(log.count(message("EdgeDAO::removeEdge")), 1);
}

TEST_P(NotOpened, RemoveType)
{
    EXPECT_FALSE(Model::TypeDAO::removeType(nullptr, conn()));
    EXPECT_EQ(log.count(message("TypeDAO::removeType")), 1);
}

INSTANTIATE_TEST_SUITE_P(NullOrClosed, NotOpened, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             // Names the cases, so a failure reads as Closed or Null instead of an
                             // index.
                             return param.param ? "Closed" : "Null";
                         });

// When the row cannot be deleted, the node must stay in the graph, so that memory and database do
// not drift apart.
TEST(LocalGraph, StoredNodeIsKeptWhenThereIsNoConnection)
{
    Data::Graph graph(1, QStringLiteral("simple"), 0, 0, nullptr);
    Data::Type *type = graph.addType(QStringLiteral("node"));
    osg::ref_ptr<Data::Node> node = graph.addNode(QStringLiteral("n"), type);
    node->setIsInDB(true);
    MessageLog log;
    graph.removeNode(node);
    EXPECT_TRUE(graph.getNodes()->contains(node->getId()));
    EXPECT_EQ(log.count("[Model::NodeDAO::removeNode] " + notOpened), 1);
}

// Without a connection the id comes from the graph's own counter, which starts at 0 and so gives
// 1, and the layout is not marked as stored.
TEST(LocalGraph, LayoutsAreLocalWithoutConnection)
{
    Data::Graph graph(1, QStringLiteral("simple"), 0, 0, nullptr);
    Data::GraphLayout *layout = graph.addLayout(QStringLiteral("new Layout"));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getId(), 1);
    EXPECT_FALSE(layout->isInDB());
}

} // namespace
