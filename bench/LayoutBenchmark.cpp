// One FRAlgorithm::Iterate on seeded preferential-attachment graphs (3 edges per node) of
// 1,000 to 100,000 nodes, on one thread and on every core, with the exact repulsion and the
// Barnes-Hut approximation (theta 0.8), and the approximation alone at 1,000,000 nodes.
// "pairs_per_second" counts the ordered node pairs an exact sum evaluates, n (n - 1) per
// iteration (for the approximation: the exact sum's pairs it stands in for).
// "bytes_per_node" is what the layout's own buffers hold.
//
// BM_Quality lays out the same graph from the same start with each method for the same
// number of iterations and reports how the layouts compare (bench/LayoutQuality.h).

#include "bench/LayoutQuality.h"
#include "data/Graph.h"
#include "layout/FRAlgorithm.h"
#include "layout/RepulsionKernel.h"
#include "tools/graph3d-layout/RandomGraph.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

namespace {

// Building a large graph takes seconds: each size is built once and shared.
Data::Graph *graphOf(int nodes)
{
    static std::map<int, std::unique_ptr<Data::Graph>> graphs;
    std::unique_ptr<Data::Graph> &graph = graphs[nodes];
    if (!graph)
        graph = Layout::RandomGraph::generate(nodes, 3, 20240601u + unsigned(nodes));
    return graph.get();
}

void BM_Iterate(benchmark::State &state)
{
    const int nodes = int(state.range(0));
    const unsigned threads = unsigned(state.range(1));
    const bool barnesHut = state.range(2) != 0;
    Data::Graph *graph = graphOf(nodes);
    Layout::FRAlgorithm alg;
    alg.SetThreadCount(threads);
    alg.SetGraph(graph);
    alg.SetParameters(10, 0.7f, 1, true);
    alg.SetRepulsionMethod(barnesHut ? Layout::RepulsionMethod::BarnesHut
                                     : Layout::RepulsionMethod::Exact);
    alg.Iterate(); // sizes the buffers and starts the workers
    for (auto _ : state)
        benchmark::DoNotOptimize(alg.Iterate());
    const double n = nodes;
    state.counters["pairs_per_second"] =
        benchmark::Counter(n * (n - 1.0), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = alg.GetThreadCount();
    state.counters["bytes_per_node"] = double(alg.BufferBytes()) / n;
    state.SetLabel(alg.MethodName());
}

void arguments(benchmark::internal::Benchmark *b)
{
    const long cores = long(std::max(1u, std::thread::hardware_concurrency()));
    for (long method : {0L, 1L}) {
        for (long nodes : {1000L, 5000L, 20000L, 100000L}) {
            b->Args({nodes, 1, method});
            if (cores > 1)
                b->Args({nodes, cores, method});
        }
    }
    b->Args({1000000L, cores, 1});
}

BENCHMARK(BM_Iterate)
    ->Apply(arguments)
    ->ArgNames({"nodes", "threads", "bh"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Quality(benchmark::State &state)
{
    const int nodes = int(state.range(0));
    const bool barnesHut = state.range(1) != 0;
    const int iterations = 200;
    LayoutBench::LayoutQuality quality;
    for (auto _ : state) {
        std::unique_ptr<Data::Graph> graph =
            Layout::RandomGraph::generate(nodes, 3, 20240601u + unsigned(nodes));
        Layout::FRAlgorithm alg;
        // The same start positions for both methods.
        std::srand(1);
        alg.SetGraph(graph.get());
        alg.SetParameters(10, 0.7f, 1, true);
        alg.SetRepulsionMethod(barnesHut ? Layout::RepulsionMethod::BarnesHut
                                         : Layout::RepulsionMethod::Exact);
        for (int i = 0; i < iterations; ++i)
            alg.Iterate();
        quality = LayoutBench::measureQuality(*graph, 7);
        state.SetLabel(alg.MethodName());
    }
    state.counters["edge_to_pair"] = quality.edgeToPairRatio;
    state.counters["rank_correlation"] = quality.rankCorrelation;
    state.counters["iterations"] = iterations;
}

BENCHMARK(BM_Quality)
    ->ArgsProduct({{1000, 5000, 20000}, {0, 1}})
    ->ArgNames({"nodes", "bh"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("cores: %u, repulsion kernel: %s\n", std::thread::hardware_concurrency(),
                Layout::RepulsionKernel::variant());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
