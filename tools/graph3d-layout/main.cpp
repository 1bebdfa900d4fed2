// graph3d-layout: runs the force-directed layout without a window and reports its speed as
// one JSON line.
//
//   graph3d-layout --generate N [--edges-per-node M] [--seed S] [--iterations I] [--threads T]
//
// The options are kept stable; scripts and later tools rely on them.

#include "data/Graph.h"
#include "layout/FRAlgorithm.h"
#include "tools/graph3d-layout/RandomGraph.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <type_traits>

namespace {

struct Options
{
    QString input;
    int generate = 0;
    int edgesPerNode = 3;
    unsigned seed = 1;
    int iterations = 10;
    unsigned threads = 0;
};

bool parseOptions(const QCoreApplication &app, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Runs the graph3d layout headless and prints its speed.");
    parser.addHelpOption();
    parser.addPositionalArgument("file", "GraphML file to lay out.", "[file]");
    const QCommandLineOption generate("generate", "Lay out a random graph of N nodes.", "N");
    const QCommandLineOption edges("edges-per-node", "Edges per generated node (3).", "M");
    const QCommandLineOption seed("seed", "Seed of the generated graph (1).", "S");
    const QCommandLineOption iterations("iterations", "Iterations to run (10).", "I");
    const QCommandLineOption threads("threads", "Threads (0: one per core, the default).", "T");
    parser.addOptions({generate, edges, seed, iterations, threads});
    parser.process(app);

    bool ok = true;
    auto number = [&](const QCommandLineOption &option, auto &out) {
        if (!parser.isSet(option))
            return;
        bool good = false;
        const long long value = parser.value(option).toLongLong(&good);
        if (!good || value < 0) {
            std::fprintf(stderr, "graph3d-layout: bad value for --%s\n",
                         qPrintable(option.names().constFirst()));
            ok = false;
            return;
        }
        out = static_cast<std::remove_reference_t<decltype(out)>>(value);
    };
    number(generate, options.generate);
    number(edges, options.edgesPerNode);
    number(seed, options.seed);
    number(iterations, options.iterations);
    number(threads, options.threads);
    if (!parser.positionalArguments().isEmpty())
        options.input = parser.positionalArguments().constFirst();
    return ok;
}

std::unique_ptr<Data::Graph> loadGraph(const Options &options)
{
    if (options.generate > 0)
        return Layout::RandomGraph::generate(options.generate, options.edgesPerNode,
                                             options.seed);
    // Reading a GraphML file goes here, through the viewer's own reader.
    std::fprintf(stderr, "graph3d-layout: give --generate N (GraphML input is not supported "
                         "yet)\n");
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(app, options))
        return 2;
    std::unique_ptr<Data::Graph> graph = loadGraph(options);
    if (!graph)
        return 1;

    Layout::FRAlgorithm alg;
    alg.SetThreadCount(options.threads);
    alg.SetGraph(graph.get());
    alg.SetParameters(10, 0.7f, 1, true);

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < options.iterations; ++i)
        alg.Iterate();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const double n = double(graph->getNodes()->size());
    const double pairs = n * (n - 1.0) * options.iterations;
    std::printf("{\"nodes\": %lld, \"edges\": %lld, \"iterations\": %d, \"threads\": %u, "
                "\"seconds\": %.6f, \"pairs_per_second\": %.6g}\n",
                static_cast<long long>(graph->getNodes()->size()),
                static_cast<long long>(graph->getEdges()->size()), options.iterations,
                alg.GetThreadCount(), seconds, seconds > 0 ? pairs / seconds : 0.0);
    return 0;
}
