// Store benchmark: a seeded graph of 100,000 nodes and about 300,000 edges, each with a name
// and one of a few types, stored on a throw-away local PostgreSQL server (the tests' own
// pg_cluster.sh) as a new graph with one layout, then read back with that layout. Prints the
// time of each run and the best and worst.
//
//   bench_store [--nodes N] [--runs R]

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "model/DB.h"
#include "model/GraphStoreDAO.h"
#include "model/GraphStoreReader.h"
#include "model/SchemaMigration.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// The upper bound of edges a node gets toward earlier nodes, not an exact count: nodes 1 and 2
// have only one and two turns. For n nodes from 3 up, makeGraph requests 3n - 6 edges, so 100,000
// nodes give 299,994.
constexpr int EdgesPerNode = 3;
// Fixed, so that repeated executions of one build measure the same positions and the same edge
// ends.
constexpr unsigned Seed = 20240601;

// Runs the script through bash and waits for it, its output passing straight to this program's
// own. False when bash does not start, when the script takes longer than 120 s, crashes or exits
// with a code other than 0.
bool cluster(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("bash"),
                  QStringList{QStringLiteral(G3D_SOURCE_DIR "/tests/model/pg_cluster.sh")}
                      + arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// Nodes and edges are first gathered as requests and then added in one call each. The edges need
// the node pointers, so addNodes has to come first.
std::unique_ptr<Data::Graph> makeGraph(int nodeCount)
{
    auto graph = std::make_unique<Data::Graph>(1, QStringLiteral("bench"), 0, 0, nullptr);
    graph->addType(QStringLiteral("edge"));
    std::vector<Data::Type *> types;
    for (int i = 0; i < 8; ++i)
        types.push_back(graph->addType(QStringLiteral("type %1").arg(i)));
    std::mt19937 random(Seed);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    std::vector<Data::Graph::NodeRequest> nodeRequests;
    for (int i = 0; i < nodeCount; ++i)
        nodeRequests.push_back(
            {graph->reserveElementId(), QStringLiteral("node %1").arg(i),
             types[size_t(i) % types.size()],
             osg::Vec3f(coordinate(random), coordinate(random), coordinate(random))});
    const std::vector<osg::ref_ptr<Data::Node>> nodes = graph->addNodes(nodeRequests);
    std::vector<Data::Graph::EdgeRequest> edgeRequests;
    // Starts at 1 because node 0 has no earlier node, and the range 0 to i - 1 would be invalid
    // for it. Drawing only smaller indices rules out self-loops and connects each node, directly
    // or through others, to node 0.
    for (int i = 1; i < nodeCount; ++i) {
        std::uniform_int_distribution<int> earlier(0, i - 1);
        // Node 1 gets one edge, node 2 two, later nodes three. The k-th edge takes the k-th type
        // and only the first is oriented. The same earlier node may be drawn twice, giving
        // parallel edges.
        for (int k = 0; k < std::min(i, EdgesPerNode); ++k)
            edgeRequests.push_back({graph->reserveElementId(), QStringLiteral("edge %1").arg(i),
                                    nodes[size_t(i)].get(), nodes[size_t(earlier(random))].get(),
                                    types[size_t(k)], k == 0});
    }
    graph->addEdges(edgeRequests);
    return graph;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int nodeCount = 100000;
    int runs = 3;
    const QStringList args = app.arguments();
    // Stops one short of the end, so an option without a value after it is ignored. Text that is
    // no number reads as 0, which for the runs is raised to 1.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--nodes"))
            nodeCount = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }

    QTemporaryDir work;
    const QString state = work.filePath(QStringLiteral("state"));
    const QString config = work.filePath(QStringLiteral("bench_store/config/config"));
    // The server must be up and the config path handed over before the settings are used below.
    if (!cluster({QStringLiteral("setup"), state, QStringLiteral(G3D_SOURCE_DIR "/sql/schema.sql"),
                  config})) {
        std::fprintf(stderr, "bench_store: could not start a PostgreSQL test server\n");
        return 1;
    }
    QDir::setCurrent(work.filePath(QStringLiteral("bench_store")));
    App::ConfigStore *settings = App::ConfigStore::getInstance();
    // The PostgreSQL client library takes its default port from PGPORT, so this has to be set
    // before the connection is opened.
    qputenv("PGPORT", settings->getValue(QStringLiteral("Test.DB.Port")).toLatin1());
    settings->setValue(QStringLiteral("Viewer.Textures.Node"), QString());
    settings->setValue(QStringLiteral("Viewer.Display.NodeDistanceScale"), QStringLiteral("1"));

    int status = 0;
    {
        // Lives in a block of its own so that it is destroyed before the cleanup below is called.
        Model::DB db;
        QSqlDatabase *conn = db.getConnection();
        if (!conn->isOpen() || !Model::SchemaMigration::ensureCurrent(conn)) {
            std::fprintf(stderr, "bench_store: no connection to the test server\n");
            status = 1;
        } else {
            // Built once and outside the timed parts; each run stores this same graph.
            std::unique_ptr<Data::Graph> graph = makeGraph(nodeCount);
            std::printf("graph: %d nodes, %d edges (machine shared with other work)\n",
                        int(graph->getNodes()->size()), int(graph->getEdges()->size()));
            std::vector<double> stores;
            std::vector<double> opens;
            for (int run = 0; run < runs && status == 0; ++run) {
                // Empties the graphs and the tables that refer to them before the timer starts, so
                // that rows of an earlier run do not add to this one.
                QSqlQuery(*conn).exec(QStringLiteral("TRUNCATE graphs CASCADE"));
                // Clears the mark before each run, so that the graph is again handed over as one
                // not yet stored.
                graph->setIsInDB(false);
                QElapsedTimer timer;
                timer.start();
                const auto stored =
                    Model::GraphStoreDAO::storeGraph(graph.get(), QStringLiteral("layout"), conn);
                const double storeSeconds = double(timer.nsecsElapsed()) / 1e9;
                if (stored.outcome != Model::GraphStoreDAO::Outcome::Stored) {
                    std::fprintf(stderr, "bench_store: store failed: %s\n",
                                 qPrintable(stored.error));
                    status = 1;
                    break;
                }
                // Restarted only after the outcome check, so the open time covers loadGraph alone.
                timer.restart();
                std::unique_ptr<Data::Graph> back(
                    Model::GraphStoreReader::loadGraph(stored.graphId, stored.layoutId, conn));
                const double openSeconds = double(timer.nsecsElapsed()) / 1e9;
                // Only the node counts are compared; the edges read back are not checked.
                if (!back || back->getNodes()->size() != graph->getNodes()->size()) {
                    std::fprintf(stderr, "bench_store: open failed\n");
                    status = 1;
                    break;
                }
                std::printf("run %d: store %.2f s, open %.2f s\n", run + 1, storeSeconds,
                            openSeconds);
                // Both times are recorded only once the whole run succeeded, so the two lists have
                // equal length and the one emptiness check below covers both.
                stores.push_back(storeSeconds);
                opens.push_back(openSeconds);
            }
            if (!stores.empty()) {
                std::printf("store: %.2f-%.2f s (target 5 s); open: %.2f-%.2f s (target 3 s)\n",
                            *std::min_element(stores.begin(), stores.end()),
                            *std::max_element(stores.begin(), stores.end()),
                            *std::min_element(opens.begin(), opens.end()),
                            *std::max_element(opens.begin(), opens.end()));
            }
        }
    }
    // Reached after a failed connection or run too; its own result does not alter the exit status.
    cluster({QStringLiteral("cleanup"), state, config});
    return status;
}
