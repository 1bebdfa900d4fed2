// The search field's work per keystroke: counting the nodes whose label, name or attribute
// values hold the text typed so far, on a seeded 100,000-node graph whose nodes carry a
// name (two of 200 given names and surnames), a city and a number each. "BuildIndex" is the
// one-off cost of the first search after a graph was loaded; "Keystroke" counts for each
// prefix of a name as it is typed (one iteration is one keystroke).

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

Data::Graph *graphOf(int count)
{
    static std::unique_ptr<Data::Graph> graph;
    if (graph)
        return graph.get();
    graph = std::make_unique<Data::Graph>(1, QStringLiteral("bench"), 0, 0, nullptr);
    QVector<Data::AttributeKey> keys(3);
    keys[0].id = QStringLiteral("d0");
    keys[0].name = QStringLiteral("name");
    keys[1].id = QStringLiteral("d1");
    keys[1].name = QStringLiteral("city");
    keys[2].id = QStringLiteral("d2");
    keys[2].name = QStringLiteral("weight");
    graph->setAttributeKeys(keys);
    graph->setLabelAttributes({QStringLiteral("name")});
    Data::Type *type = graph->addType(QStringLiteral("node"));
    std::mt19937 rng(20241222u);
    std::uniform_int_distribution<int> pick(0, 199);
    std::uniform_real_distribution<double> weight(0.0, 1000.0);
    const QStringList cities = {QStringLiteral("Brno"), QStringLiteral("Praha"),
                                QStringLiteral("Ostrava"), QStringLiteral("Plzen"),
                                QStringLiteral("Olomouc")};
    for (int i = 0; i < count; ++i) {
        const QString first = QStringLiteral("Given%1").arg(pick(rng));
        const QString last = QStringLiteral("Surname%1").arg(pick(rng));
        const QString name = first + QLatin1Char(' ') + last;
        const QString city = cities.at(i % cities.size());
        const QString w = QString::number(weight(rng), 'f', 3);
        osg::ref_ptr<Data::Node> node =
            graph->addNode(QStringLiteral("d0:%1 | d1:%2 | d2:%3").arg(name, city, w), type);
        node->setData({{0, name}, {1, city}, {2, w}});
    }
    return graph.get();
}

void BuildIndex(benchmark::State &state)
{
    const Data::Graph *graph = graphOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Vwr::GraphSearch search;
        search.setGraph(graph);
        benchmark::DoNotOptimize(search.count(QStringLiteral("x")));
    }
    state.SetLabel("ms per first search");
}
BENCHMARK(BuildIndex)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void Keystroke(benchmark::State &state)
{
    const Data::Graph *graph = graphOf(static_cast<int>(state.range(0)));
    Vwr::GraphSearch search;
    search.setGraph(graph);
    search.count(QStringLiteral("x"));
    const QString typed = QStringLiteral("Surname17");
    int length = 0;
    int matches = 0;
    for (auto _ : state) {
        length = length % typed.size() + 1;
        matches = search.count(typed.left(length));
        benchmark::DoNotOptimize(matches);
    }
    state.counters["last_matches"] = matches;
}
BENCHMARK(Keystroke)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
