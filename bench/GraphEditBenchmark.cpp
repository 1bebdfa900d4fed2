// Taking many elements out of a graph: all nodes of one type (a type removed) and every other
// node one by one (a selection deleted), each node with the edge to the one before it. Half
// of the graph goes in either case; the time per removed node should not grow with the
// graph (the reported complexity is that of the whole removal).

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

struct TwoTypeGraph
{
    std::unique_ptr<Data::Graph> graph;
    Data::Type *types[2] = {nullptr, nullptr};
    std::vector<osg::ref_ptr<Data::Node>> nodes;
};

// count nodes of alternating types in a chain.
TwoTypeGraph chain(int count)
{
    TwoTypeGraph made;
    made.graph = std::make_unique<Data::Graph>(1, QStringLiteral("bench"), 0, 0, nullptr);
    made.types[0] = made.graph->addType(QStringLiteral("even"));
    made.types[1] = made.graph->addType(QStringLiteral("odd"));
    std::vector<Data::Graph::NodeRequest> nodeRequests;
    for (int i = 0; i < count; ++i)
        nodeRequests.push_back({made.graph->reserveElementId(), QStringLiteral("n"),
                                made.types[i % 2], osg::Vec3f(float(i), 0, 0)});
    made.nodes = made.graph->addNodes(nodeRequests);
    std::vector<Data::Graph::EdgeRequest> edgeRequests;
    for (int i = 1; i < count; ++i)
        edgeRequests.push_back({made.graph->reserveElementId(), QString(),
                                made.nodes[size_t(i - 1)].get(), made.nodes[size_t(i)].get(),
                                made.types[0], false});
    made.graph->addEdges(edgeRequests);
    return made;
}

void RemoveAllNodesOfType(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TwoTypeGraph made = chain(count);
        made.nodes.clear();
        state.ResumeTiming();
        made.graph->removeAllNodesOfType(made.types[1]);
        state.PauseTiming();
        if (made.graph->getNodes()->size() != count - count / 2)
            state.SkipWithError("nodes of the other type were removed");
        made.graph.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}
BENCHMARK(RemoveAllNodesOfType)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Complexity();

void RemoveEveryOtherNode(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TwoTypeGraph made = chain(count);
        std::vector<osg::ref_ptr<Data::Node>> selected;
        for (size_t i = 0; i < made.nodes.size(); i += 2)
            selected.push_back(made.nodes[i]);
        made.nodes.clear();
        state.ResumeTiming();
        for (const osg::ref_ptr<Data::Node> &node : selected)
            made.graph->removeNode(node);
        state.PauseTiming();
        selected.clear();
        if (made.graph->getNodes()->size() != count / 2)
            state.SkipWithError("other nodes were removed");
        made.graph.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}
BENCHMARK(RemoveEveryOtherNode)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Complexity();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
