// graph3d-layout: runs the force-directed layout without a window and reports its speed as
// one JSON line.
//
//   graph3d-layout --generate N [--edges-per-node M] [--seed S] [--iterations I] [--threads T]
//   graph3d-layout FILE.graphml [--iterations I] [--threads T] [--output OUT.graphml]
//   graph3d-layout --summary FILE.graphml [--iterations I] [--output OUT.graphml]
//   (any form) [--set KEY=VALUE]...   overrides a setting of config/config
//   (any form) [--alpha A]            the layout's step factor (the speed slider's value
//                                     times 0.001: 0.001 to 0.099; 0.005 by default)
//
// --summary prints one JSON object describing what the viewer's reader made of the file
// (with a "layout" member holding the speed figures when --iterations is given) and exits
// with status 1 when the document is refused. --output writes the graph with its layout
// positions as x, y, z data.
//
// The options are kept stable; scripts and later tools rely on them.

#include "data/Graph.h"
#include "layout/FRAlgorithm.h"
#include "tools/graph3d-layout/RandomGraph.h"
#include "tools/graph3d-layout/Summary.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <memory>
#include <type_traits>

namespace {

// The initial values are the defaults: parseOptions leaves a numeric field alone when its option
// is absent. A generate of 0 means no random graph is wanted.
struct Options
{
    QString input;
    int generate = 0;
    int edgesPerNode = 3;
    unsigned seed = 1;
    int iterations = 10;
    unsigned threads = 0;
    // Tells an explicit "--iterations 10" from the default of 10. In summary mode this decides
    // whether the layout runs at all.
    bool iterationsGiven = false;
    QString summary;
    QString output;
    QStringList settings;
    // Negative means not given, so the layout keeps its own step factor. The parser refuses
    // negative input, so a user's value can't be taken for this mark.
    double alpha = -1.0;
};

// Goes through all options before returning, so several bad values are reported in one run. For
// --help or an unknown option, process() prints its text and ends the program itself.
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
    const QCommandLineOption summary("summary", "Print what the GraphML reader made of FILE.",
                                     "FILE");
    const QCommandLineOption output("output", "Write the laid-out graph as GraphML.", "FILE");
    const QCommandLineOption set("set", "Override a setting of config/config.", "KEY=VALUE");
    const QCommandLineOption alpha("alpha",
                                   "Step factor (0.005; the speed slider gives 0.001 "
                                   "to 0.099).",
                                   "A");
    parser.addOptions({generate, edges, seed, iterations, threads, summary, output, set, alpha});
    parser.process(app);

    bool ok = true;
    // Shared by the int and unsigned fields, hence the auto reference. An absent option returns
    // early and keeps the default; text that is no whole number, or a negative one, clears ok and
    // leaves the field as it was. Zero is accepted.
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
        // decltype(out) is a reference type here, so the reference has to be removed to name the
        // field's own type for the cast.
        out = static_cast<std::remove_reference_t<decltype(out)>>(value);
    };
    number(generate, options.generate);
    number(edges, options.edgesPerNode);
    number(seed, options.seed);
    number(iterations, options.iterations);
    number(threads, options.threads);
    if (parser.isSet(alpha)) {
        bool good = false;
        options.alpha = parser.value(alpha).toDouble(&good);
        // Written as a negated comparison so that NaN is refused as well: a comparison with NaN is
        // false, and "alpha < 0" would let it through.
        if (!good || !(options.alpha >= 0.0)) {
            std::fprintf(stderr, "graph3d-layout: bad value for --alpha\n");
            ok = false;
        }
    }
    options.iterationsGiven = parser.isSet(iterations);
    // An option that was not given yields an empty string, and main takes an empty string as
    // absent.
    options.summary = parser.value(summary);
    options.output = parser.value(output);
    // Collects the values of all --set options in command line order, where value() would give
    // just the last.
    options.settings = parser.values(set);
    if (!parser.positionalArguments().isEmpty())
        options.input = parser.positionalArguments().constFirst();
    return ok;
}

// A positive --generate wins over a file name. Messages go to standard error, which keeps standard
// output free for the JSON line.
std::unique_ptr<Data::Graph> loadGraph(const Options &options)
{
    if (options.generate > 0)
        return Layout::RandomGraph::generate(options.generate, options.edgesPerNode, options.seed);
    if (!options.input.isEmpty()) {
        Tools::Summary::Loaded loaded = Tools::Summary::load(options.input);
        if (!loaded.accepted)
            std::fprintf(stderr, "graph3d-layout: not acceptable GraphML: %s\n",
                         qPrintable(loaded.error));
        // The graph is a member of a local, not a local itself, so it isn't moved implicitly and a
        // unique_ptr can't be copied.
        return std::move(loaded.graph);
    }
    std::fprintf(stderr, "graph3d-layout: give --generate N, a GraphML file or --summary FILE\n");
    return nullptr;
}

} // namespace

// Exits with 2 for bad options or settings, 1 when there is no graph to work on or the output
// can't be written, and 0 otherwise.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    // The settings are applied once the options have parsed, and before a graph is read or
    // generated, so that loading, layout and writing run with them.
    if (!parseOptions(app, options) || !Tools::Summary::applySettings(options.settings))
        return 2;
    std::unique_ptr<Data::Graph> graph;
    QJsonObject summary;
    const bool summaryMode = !options.summary.isEmpty();
    if (summaryMode) {
        Tools::Summary::Loaded loaded = Tools::Summary::load(options.summary);
        summary = Tools::Summary::describe(loaded);
        // Ends here for a refused document or when no iterations were asked for. In the second
        // case --output writes the graph as it was read, since no layout has run.
        if (!loaded.accepted || !options.iterationsGiven) {
            std::printf("%s\n", QJsonDocument(summary).toJson(QJsonDocument::Compact).constData());
            if (loaded.accepted && !options.output.isEmpty()
                && !Tools::Summary::writeGraphML(loaded.graph.get(), options.output))
                return 1;
            return loaded.accepted ? 0 : 1;
        }
        // The summary was made before this move and describes the file as read; the layout below
        // adds its figures but changes nothing else in it.
        graph = std::move(loaded.graph);
    } else {
        graph = loadGraph(options);
    }
    if (!graph)
        return 1;

    Layout::FRAlgorithm alg;
    alg.SetThreadCount(options.threads);
    alg.SetGraph(graph.get());
    alg.SetParameters(10, 0.7f, 1, true);
    // An explicit 0 counts as given and is passed on.
    if (options.alpha >= 0.0)
        alg.SetAlpha(float(options.alpha));

    // Times the iterations alone: loading, setup and writing are outside. The steady clock is used
    // because a change of the system time can't distort it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < options.iterations; ++i)
        alg.Iterate();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Held as double so the product can't overflow an integer: 100000 nodes and 10 iterations give
    // about 1e11 pairs. Ordered pairs are counted, so 3 nodes make 6 per iteration. The figure
    // follows from the node count and is not measured inside the layout.
    const double n = double(graph->getNodes()->size());
    const double pairs = n * (n - 1.0) * options.iterations;
    if (summaryMode) {
        // A measured time of zero gives a rate of 0, which avoids a division by zero and an
        // infinity that JSON can't express.
        summary.insert(
            QStringLiteral("layout"),
            QJsonObject{{QStringLiteral("iterations"), options.iterations},
                        {QStringLiteral("threads"), int(alg.GetThreadCount())},
                        {QStringLiteral("method"), QString::fromLatin1(alg.MethodName())},
                        {QStringLiteral("seconds"), seconds},
                        {QStringLiteral("pairs_per_second"), seconds > 0 ? pairs / seconds : 0.0}});
        std::printf("%s\n", QJsonDocument(summary).toJson(QJsonDocument::Compact).constData());
    } else {
        // Printed by hand, which fixes the order of the members and the number formats;
        // QJsonObject would sort them by key. The casts make the sizes match %lld on each
        // platform.
        std::printf("{\"nodes\": %lld, \"edges\": %lld, \"iterations\": %d, \"threads\": %u, "
                    "\"method\": \"%s\", \"seconds\": %.6f, \"pairs_per_second\": %.6g}\n",
                    static_cast<long long>(graph->getNodes()->size()),
                    static_cast<long long>(graph->getEdges()->size()), options.iterations,
                    alg.GetThreadCount(), alg.MethodName(), seconds,
                    seconds > 0 ? pairs / seconds : 0.0);
    }
    // Runs after the figures are printed, so a failed write still leaves a complete JSON line and
    // shows in the exit status.
    if (!options.output.isEmpty() && !Tools::Summary::writeGraphML(graph.get(), options.output))
        return 1;
    return 0;
}
