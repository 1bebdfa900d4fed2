/*
 * Grows a random graph node by node from one seeded generator, using the list of edge ends so far
 * as the weights for the next picks.
 */
#include "tools/graph3d-layout/RandomGraph.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"

#include <QString>

#include <algorithm>
#include <random>
#include <vector>

namespace Layout {

std::unique_ptr<Data::Graph> RandomGraph::generate(int nodeCount, int edgesPerNode, unsigned seed)
{
    auto graph = std::make_unique<Data::Graph>(1, QStringLiteral("simple"), 0, 0, nullptr);
    Data::Type *nodeType = graph->addType(QStringLiteral("node"));
    Data::Type *edgeType = graph->addType(QStringLiteral("edge"));
    const int m = std::max(0, edgesPerNode);

    std::vector<osg::ref_ptr<Data::Node>> nodes;
    nodes.reserve(std::size_t(std::max(0, nodeCount)));
    // Every edge puts both its ends here, so a uniform pick is a pick by degree.
    std::vector<int> ends;
    std::mt19937 random(seed);
    auto join = [&](int a, int b) {
        // Half the length of the list is the number of edges so far, which names them "0", "1" and
        // so on.
        graph->addEdge(QString::number(ends.size() / 2), nodes[std::size_t(a)],
                       nodes[std::size_t(b)], edgeType, false);
        ends.push_back(a);
        ends.push_back(b);
    };

    std::vector<int> targets;
    for (int i = 0; i < nodeCount; ++i) {
        nodes.push_back(graph->addNode(QString::number(i), nodeType));
        // With m = 2, nodes 0 to 2 give the edges 0-1, 0-2 and 1-2.
        if (i <= m) {
            for (int j = 0; j < i; ++j)
                join(j, i);
            continue;
        }
        targets.clear();
        // Repeats are drawn again. This ends because more than m earlier nodes have an end in the
        // list.
        while (int(targets.size()) < m) {
            std::uniform_int_distribution<std::size_t> pick(0, ends.size() - 1);
            const int candidate = ends[pick(random)];
            if (std::find(targets.begin(), targets.end(), candidate) == targets.end())
                targets.push_back(candidate);
        }
        // Joined after the picking, so the new node can't pick itself.
        for (int target : targets)
            join(target, i);
    }
    return graph;
}

} // namespace Layout
