#pragma once

namespace Data {
class Graph;
}

namespace LayoutBench {

// How well a layout shows its graph, for comparing the repulsion methods.
struct LayoutQuality
{
    // Mean edge length over the mean distance of random node pairs: small when edges are
    // short against the size of the whole layout.
    double edgeToPairRatio = 0.0;
    // Spearman's rank correlation between the number of hops and the 3D distance of node
    // pairs (one side from a few sampled sources): near 1 when far in the graph is far in space.
    double rankCorrelation = 0.0;
};

// Measured on the layout positions; the same seed samples the same pairs.
LayoutQuality measureQuality(const Data::Graph &graph, unsigned seed);

} // namespace LayoutBench
