// Load benchmark: reads seeded preferential-attachment GraphML files (100,000 nodes, 3 edges
// per new node, about 300,000 edges; once without data elements, once with a type and a name
// data element on every node and edge) into a graph ready for the scene, and reports the
// time and the peak memory of each load. Each load runs in a child process of its own so
// that its peak resident size (getrusage) is its own. Compares with igraph's GraphML reader
// when python3-igraph is installed.
//
//   bench_load [--nodes N] [--runs R] [--keep DIR] [--no-igraph]
//   bench_load --load FILE [--read-only]   (the child: one load, one JSON line)
//
// The children apply the program's memory policy (App::MemoryPolicy) as the viewer does;
// with G3D_BENCH_DEFAULT_MEMORY=1 in the environment they keep the defaults instead. They run
// on the viewer's allocator (mimalloc unless configured with -DG3D_USE_MIMALLOC=OFF), named
// in each line's "allocator". Each
// child reports its read and build times apart, the graph's own cost per node (resident and, under
// glibc, heap bytes the build added while the document stayed alive) and its kernel time.

#include "app/MemoryPolicy.h"
#include "bench/PreferentialGraphFile.h"
#include "data/Graph.h"
#include "manager/GraphBuilder.h"
#include "manager/GraphMLLoader.h"
#include "manager/GraphMLReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int EdgesPerNode = 3;
constexpr unsigned Seed = 20240601;

double maxRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Seconds this process has spent in the kernel so far (page faults, heap growth).
double kernelSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

// Resident bytes now, whatever the allocator (from /proc/self/statm).
double residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Bytes handed out by glibc's allocator and not yet freed; 0 under another allocator, whose
// blocks glibc does not see.
double heapBytesInUse()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
#else
    return 0.0;
#endif
}

int runChild(const QString &fileName, bool readOnly)
{
    // As the viewer does at start-up, unless the run measures the defaults.
    if (!qEnvironmentVariableIsSet("G3D_BENCH_DEFAULT_MEMORY"))
        App::MemoryPolicy::apply();
    const double baseline = maxRssMb();
    QElapsedTimer clock;
    clock.start();
    QFile file(fileName);
    qint64 readNs = 0;
    std::unique_ptr<Data::Graph> graph;
    // The same steps as the viewer's load, with the read timed on its own.
    Manager::GraphMLReader reader(QStringLiteral("type"), QStringLiteral("type"));
    if (!reader.read(&file))
        return 1;
    const Manager::GraphMLDocument document = reader.takeDocument();
    readNs = clock.nsecsElapsed();
    const double residentBeforeBuild = residentBytes();
    const double heapBeforeBuild = heapBytesInUse();
    if (readOnly) {
        std::printf("{\"read_s\": %.6f, \"peak_mb\": %.1f}\n", readNs / 1e9, maxRssMb());
        return 0;
    }
    graph.reset(Manager::GraphMLLoader::createLocalGraph(document.graphName));
    Manager::GraphBuilder builder(Manager::GraphBuilder::TypeSettings::fromConfig(), {});
    builder.setDataSettings(Manager::GraphBuilder::DataSettings::fromConfig());
    builder.build(document, graph.get());
    const qint64 totalNs = clock.nsecsElapsed();
    const double loadKernel = kernelSeconds();
    // What the graph itself costs: the document it was built from is still alive.
    const double graphResident = residentBytes() - residentBeforeBuild;
    const double graphHeap = heapBytesInUse() - heapBeforeBuild;
    const qint64 nodes = graph->getNodes()->size();
    const qint64 edges = graph->getEdges()->size();
    const qint64 types = graph->getTypes()->size();
    const double peak = maxRssMb();
    // How long the graph manager takes to release a graph that stopped being active.
    clock.restart();
    graph.reset();
    const qint64 releaseNs = clock.nsecsElapsed();
    const double releaseKernel = kernelSeconds() - loadKernel;
    const double perNode = nodes > 0 ? 1.0 / double(nodes) : 0.0;
    QJsonObject result{{"read_s", readNs / 1e9},
                       {"build_s", (totalNs - readNs) / 1e9},
                       {"total_s", totalNs / 1e9},
                       {"release_s", releaseNs / 1e9},
                       {"kernel_load_s", loadKernel},
                       {"kernel_release_s", releaseKernel},
                       {"nodes", nodes},
                       {"edges", edges},
                       {"types", types},
                       {"baseline_mb", baseline},
                       {"peak_mb", peak},
                       {"graph_rss_bytes_per_node", graphResident * perNode},
                       {"graph_heap_bytes_per_node", graphHeap * perNode},
                       {"allocator", App::MemoryPolicy::allocatorName()}};
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}

QJsonObject runIgraph(const QString &fileName)
{
    // Debian's interpreter, which python3-igraph installs into, before any other on PATH.
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {};
    const QString script =
        QStringLiteral("import json, resource, sys, time\n"
                       "try:\n"
                       "    import igraph\n"
                       "except ImportError:\n"
                       "    sys.exit(3)\n"
                       "base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0\n"
                       "t = time.perf_counter()\n"
                       "g = igraph.Graph.Read_GraphML(sys.argv[1])\n"
                       "s = time.perf_counter() - t\n"
                       "peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0\n"
                       "print(json.dumps({'total_s': s, 'nodes': g.vcount(), 'edges': g.ecount(),\n"
                       "                  'baseline_mb': base, 'peak_mb': peak}))\n");
    QProcess process;
    process.start(python, {QStringLiteral("-c"), script, fileName});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput().trimmed()).object();
}

QJsonObject best(const QList<QJsonObject> &runs)
{
    QJsonObject result;
    double bestTotal = 1e300, bestRead = 1e300, peak = 0, baseline = 0;
    // The spread of the timings as well as the best, for a machine shared with other work.
    double worstTotal = 0, bestRelease = 1e300, worstRelease = 0, bestBuild = 1e300;
    for (const QJsonObject &run : runs) {
        bestTotal = std::min(bestTotal, run.value("total_s").toDouble());
        worstTotal = std::max(worstTotal, run.value("total_s").toDouble());
        if (run.contains("release_s")) {
            bestRelease = std::min(bestRelease, run.value("release_s").toDouble());
            worstRelease = std::max(worstRelease, run.value("release_s").toDouble());
        }
        if (run.contains("read_s"))
            bestRead = std::min(bestRead, run.value("read_s").toDouble());
        if (run.contains("build_s"))
            bestBuild = std::min(bestBuild, run.value("build_s").toDouble());
        peak = std::max(peak, run.value("peak_mb").toDouble());
        baseline = run.value("baseline_mb").toDouble();
        result = run;
    }
    result.insert("total_s", bestTotal);
    result.insert("total_s_max", worstTotal);
    if (bestRelease < 1e300) {
        result.insert("release_s", bestRelease);
        result.insert("release_s_max", worstRelease);
        // The release's cost beside the load's (read and build), best against best.
        result.insert("release_share", bestRelease / bestTotal);
    }
    if (bestRead < 1e300)
        result.insert("read_s", bestRead);
    if (bestBuild < 1e300)
        result.insert("build_s", bestBuild);
    result.insert("peak_mb", peak);
    result.insert("baseline_mb", baseline);
    result.insert("runs", int(runs.size()));
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Settings, textures: relative to the source tree, as the viewer run from there.
    QDir::setCurrent(QStringLiteral(G3D_SOURCE_DIR));
    const QStringList args = app.arguments();
    const qsizetype load = args.indexOf(QStringLiteral("--load"));
    if (load >= 0 && load + 1 < args.size())
        return runChild(args.at(load + 1), args.contains(QStringLiteral("--read-only")));

    auto intArg = [&](const char *name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
    };
    const int nodes = intArg("--nodes", 100000);
    const int runs = std::max(1, intArg("--runs", 3));
    QTemporaryDir temporary;
    const qsizetype keep = args.indexOf(QStringLiteral("--keep"));
    const QString dir = keep >= 0 && keep + 1 < args.size() ? args.at(keep + 1) : temporary.path();
    QDir().mkpath(dir);

    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    for (const bool withData : {false, true}) {
        const QString fileName =
            dir + (withData ? QStringLiteral("/pa-data.graphml") : QStringLiteral("/pa.graphml"));
        if (!Bench::writePreferentialGraph(fileName, nodes, withData)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
            return 1;
        }
        QList<QJsonObject> results;
        for (int i = 0; i < runs; ++i) {
            QProcess child;
            child.start(app.applicationFilePath(), {QStringLiteral("--load"), fileName});
            if (!child.waitForFinished(600000) || child.exitCode() != 0) {
                std::fprintf(stderr, "load failed: %s\n", child.readAllStandardError().constData());
                return 1;
            }
            results.append(
                QJsonDocument::fromJson(child.readAllStandardOutput().trimmed()).object());
        }
        QJsonObject summary = best(results);
        summary.insert("file", withData ? "with data" : "without data");
        summary.insert("file_mb", double(QFileInfo(fileName).size()) / (1024.0 * 1024.0));
        std::printf("graph3d: %s\n",
                    QJsonDocument(summary).toJson(QJsonDocument::Compact).constData());
        QList<QJsonObject> igraphRuns;
        for (int i = 0; i < runs && !args.contains(QStringLiteral("--no-igraph")); ++i) {
            const QJsonObject run = runIgraph(fileName);
            if (run.isEmpty())
                break;
            igraphRuns.append(run);
        }
        if (args.contains(QStringLiteral("--no-igraph"))) {
            // Left out on request.
        } else if (igraphRuns.isEmpty()) {
            std::printf("igraph: not available (install python3-igraph to compare)\n");
        } else {
            QJsonObject other = best(igraphRuns);
            other.insert("file", withData ? "with data" : "without data");
            std::printf("igraph: %s\n",
                        QJsonDocument(other).toJson(QJsonDocument::Compact).constData());
        }
        std::fflush(stdout);
    }
    return 0;
}
