#pragma once

#include <memory>

namespace Data {
class Graph;
}

namespace Layout {

// Seeded random graphs for the layout benchmark, the layout tool and tests.
class RandomGraph
{
public:
    // Preferential attachment: the first edgesPerNode + 1 nodes form a clique, then every
    // further node is joined to edgesPerNode distinct earlier nodes chosen with probability
    // proportional to their degree. The same arguments give the same graph (ids, names and
    // edges); positions are left at the origin. A local graph (id 1, "simple") with the types
    // "node" and "edge".
    static std::unique_ptr<Data::Graph> generate(int nodeCount, int edgesPerNode, unsigned seed);
};

} // namespace Layout
