// One FRAlgorithm::Iterate on seeded preferential-attachment graphs (3 edges per node) of
// 1,000 to 100,000 nodes, on one thread and on every core. "pairs_per_second" counts the
// ordered node pairs the exact repulsion evaluates, n (n - 1) per iteration.

#include "data/Graph.h"
#include "layout/FRAlgorithm.h"
#include "layout/RepulsionKernel.h"
#include "tools/graph3d-layout/RandomGraph.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace {

// Building a 100,000-node graph takes seconds: each size is built once and shared.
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
    Data::Graph *graph = graphOf(nodes);
    Layout::FRAlgorithm alg;
    alg.SetThreadCount(threads);
    alg.SetGraph(graph);
    alg.SetParameters(10, 0.7f, 1, true);
    alg.Iterate(); // sizes the buffers and starts the workers
    for (auto _ : state)
        benchmark::DoNotOptimize(alg.Iterate());
    const double n = nodes;
    state.counters["pairs_per_second"] =
        benchmark::Counter(n * (n - 1.0), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = alg.GetThreadCount();
}

void arguments(benchmark::internal::Benchmark *b)
{
    const long cores = long(std::max(1u, std::thread::hardware_concurrency()));
    for (long nodes : {1000L, 5000L, 20000L, 100000L}) {
        b->Args({nodes, 1});
        if (cores > 1)
            b->Args({nodes, cores});
    }
}

BENCHMARK(BM_Iterate)
    ->Apply(arguments)
    ->ArgNames({"nodes", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
