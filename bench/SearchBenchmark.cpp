// The search field's work per keystroke: counting the nodes and edges whose label, name or
// attribute values hold the text typed so far, on a seeded graph of 100,000 nodes and
// 300,000 edges. Every node carries a name (two of 200 given names and surnames), a city and
// a number, every edge a relation (one of five) and a length, each edge named as the reader
// names an edge with data. "BuildIndex" is the one-off cost of the first search after a
// graph was loaded; "Keystroke" counts for each prefix of a name as it is typed,
// "KeystrokeEdgeValue" for each prefix of an edge's length (one iteration is one keystroke).

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "viewer/GraphSearch.h"

#include <QApplication>
#include <QStringList>
#include <QVector>

#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

Data::Graph *graphOf(int count, int edgeCount)
{
    static std::unique_ptr<Data::Graph> graph;
    if (graph)
        return graph.get();
    graph = std::make_unique<Data::Graph>(1, QStringLiteral("bench"), 0, 0, nullptr);
    QVector<Data::AttributeKey> keys(5);
    keys[0].id = QStringLiteral("d0");
    keys[0].name = QStringLiteral("name");
    keys[1].id = QStringLiteral("d1");
    keys[1].name = QStringLiteral("city");
    keys[2].id = QStringLiteral("d2");
    keys[2].name = QStringLiteral("weight");
    keys[3].id = QStringLiteral("d3");
    keys[3].forWhat = QStringLiteral("edge");
    keys[3].name = QStringLiteral("relation");
    keys[4].id = QStringLiteral("d4");
    keys[4].forWhat = QStringLiteral("edge");
    keys[4].name = QStringLiteral("km");
    graph->setAttributeKeys(keys);
    graph->setLabelAttributes({QStringLiteral("name")});
    Data::Type *type = graph->addType(QStringLiteral("node"));
    std::mt19937 rng(20241222u);
    std::uniform_int_distribution<int> pick(0, 199);
    std::uniform_real_distribution<double> weight(0.0, 1000.0);
    const QStringList cities = {QStringLiteral("Brno"), QStringLiteral("Praha"),
                                QStringLiteral("Ostrava"), QStringLiteral("Plzen"),
                                QStringLiteral("Olomouc")};
    std::vector<Data::Node *> nodes;
    nodes.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString first = QStringLiteral("Given%1").arg(pick(rng));
        const QString last = QStringLiteral("Surname%1").arg(pick(rng));
        const QString name = first + QLatin1Char(' ') + last;
        const QString city = cities.at(i % cities.size());
        const QString w = QString::number(weight(rng), 'f', 3);
        osg::ref_ptr<Data::Node> node =
            graph->addNode(QStringLiteral("d0:%1 | d1:%2 | d2:%3").arg(name, city, w), type);
        node->setData({{0, name}, {1, city}, {2, w}});
        nodes.push_back(node.get());
    }
    const QStringList relations = {QStringLiteral("knows"), QStringLiteral("works with"),
                                   QStringLiteral("lives near"), QStringLiteral("road"),
                                   QStringLiteral("rail")};
    Data::Type *edgeType = graph->addType(QStringLiteral("edge"));
    std::uniform_int_distribution<int> end(0, count - 1);
    std::uniform_real_distribution<double> km(0.0, 500.0);
    std::vector<Data::Graph::EdgeRequest> requests;
    std::vector<QVector<Data::DataValue>> edgeData;
    requests.reserve(size_t(edgeCount));
    edgeData.reserve(size_t(edgeCount));
    for (int i = 0; i < edgeCount && count > 0; ++i) {
        const QString relation = relations.at(i % relations.size());
        const QString length = QString::number(km(rng), 'f', 2);
        requests.push_back({graph->reserveElementId(),
                            QStringLiteral("d3:%1 | d4:%2").arg(relation, length),
                            nodes[size_t(end(rng))], nodes[size_t(end(rng))], edgeType, false});
        edgeData.push_back({{3, relation}, {4, length}});
    }
    const std::vector<osg::ref_ptr<Data::Edge>> edges = graph->addEdges(requests);
    for (size_t i = 0; i < edges.size(); ++i)
        edges[i]->setData(edgeData[i]);
    return graph.get();
}

void BuildIndex(benchmark::State &state)
{
    const Data::Graph *graph =
        graphOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Vwr::GraphSearch search;
        search.setGraph(graph);
        benchmark::DoNotOptimize(search.count(QStringLiteral("x")));
    }
    state.SetLabel("ms per first search");
}
BENCHMARK(BuildIndex)->Args({100000, 300000})->Unit(benchmark::kMillisecond)->Iterations(3);

// One keystroke of typing the text, prefix after prefix.
void typeText(benchmark::State &state, const QString &typed)
{
    const Data::Graph *graph =
        graphOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Vwr::GraphSearch search;
    search.setGraph(graph);
    search.count(QStringLiteral("x"));
    int length = 0;
    int matches = 0;
    for (auto _ : state) {
        length = length % typed.size() + 1;
        matches = search.count(typed.left(length));
        benchmark::DoNotOptimize(matches);
    }
    state.counters["last_matches"] = matches;
}

void Keystroke(benchmark::State &state)
{
    typeText(state, QStringLiteral("Surname17"));
}
BENCHMARK(Keystroke)->Args({100000, 300000})->Unit(benchmark::kMillisecond);

void KeystrokeEdgeValue(benchmark::State &state)
{
    typeText(state, QStringLiteral("123.4"));
}
BENCHMARK(KeystrokeEdgeValue)->Args({100000, 300000})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
