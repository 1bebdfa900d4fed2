/*
 * Scores a finished graph layout with two numbers: how long edges are next to random node pairs,
 * and how well distance in space follows distance in hops. Node target positions are copied into a
 * flat array, edges become adjacency lists over the same indices, and one seeded generator drives
 * both samplings. The second score is a rank correlation, built by ranking both samples and
 * passing the ranks to a plain Pearson formula.
 */
#include "bench/LayoutQuality.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <random>
#include <vector>

namespace LayoutBench {

namespace {

// Ranks from 1, ties sharing their mean rank.
std::vector<double> ranks(const std::vector<double> &values)
{
    std::vector<std::size_t> order(values.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> out(values.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]])
            ++j;
        // Positions i to j hold equal values and share the mean of their 1-based ranks. For 5, 2,
        // 5 the 2 gets rank 1 and both 5s get 0.5 * (1 + 2) + 1 = 2.5. Hop counts are small
        // integers, so ties are common.
        const double rank = 0.5 * double(i + j) + 1.0;
        for (std::size_t k = i; k <= j; ++k)
            out[order[k]] = rank;
        i = j + 1;
    }
    return out;
}

double pearson(const std::vector<double> &a, const std::vector<double> &b)
{
    const double n = double(a.size());
    double ma = 0.0, mb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    // A constant input has no spread and would divide by zero, so it yields 0. This happens when
    // every sampled hop count is 1.
    return saa > 0.0 && sbb > 0.0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

} // namespace

LayoutQuality measureQuality(const Data::Graph &graph, unsigned seed)
{
    LayoutQuality quality;
    std::vector<const Data::Node *> nodes;
    std::map<const Data::Node *, std::size_t> index;
    for (auto it = graph.getNodes()->constBegin(); it != graph.getNodes()->constEnd(); ++it) {
        // This position also indexes at, neighbours and depth, so all of them must keep the order
        // of nodes.
        index[it.value().get()] = nodes.size();
        nodes.push_back(it.value().get());
    }
    if (nodes.size() < 2)
        return quality;
    std::vector<osg::Vec3f> at;
    for (const Data::Node *node : nodes)
        at.push_back(node->getTargetPosition());
    std::vector<std::vector<std::size_t>> neighbours(nodes.size());
    double edgeLength = 0.0;
    std::size_t edgeCount = 0;
    for (auto it = graph.getEdges()->constBegin(); it != graph.getEdges()->constEnd(); ++it) {
        const auto a = index.find(it.value()->getSrcNode().get());
        const auto b = index.find(it.value()->getDstNode().get());
        // Self-loops would add zero lengths and pull the edge mean down.
        if (a == index.end() || b == index.end() || a->second == b->second)
            continue;
        neighbours[a->second].push_back(b->second);
        neighbours[b->second].push_back(a->second);
        edgeLength += (at[a->second] - at[b->second]).length();
        ++edgeCount;
    }
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, nodes.size() - 1);
    double pairDistance = 0.0;
    // These draws come before the source picks on the same generator, so changing the count also
    // changes which sources are used.
    const int pairs = 100000;
    for (int i = 0; i < pairs; ++i)
        pairDistance += (at[pick(random)] - at[pick(random)]).length();
    // Dividing the two means cancels the layout's scale: edges averaging 2 against pairs averaging
    // 8 give 0.25.
    if (edgeCount > 0 && pairDistance > 0.0)
        quality.edgeToPairRatio = (edgeLength / double(edgeCount)) / (pairDistance / pairs);

    // Hops from a few sources to every node they reach.
    std::vector<double> hops, distances;
    // Sources are drawn with replacement, so a repeated one counts its pairs again.
    for (int s = 0; s < 20; ++s) {
        const std::size_t source = pick(random);
        std::vector<int> depth(nodes.size(), -1);
        std::deque<std::size_t> queue{source};
        depth[source] = 0;
        while (!queue.empty()) {
            const std::size_t u = queue.front();
            queue.pop_front();
            for (std::size_t v : neighbours[u]) {
                if (depth[v] < 0) {
                    depth[v] = depth[u] + 1;
                    queue.push_back(v);
                }
            }
        }
        for (std::size_t v = 0; v < nodes.size(); ++v) {
            // Unreachable nodes keep depth -1 and have no hop distance to compare.
            if (v == source || depth[v] < 0)
                continue;
            hops.push_back(depth[v]);
            distances.push_back((at[v] - at[source]).length());
        }
    }
    if (hops.size() > 1)
        quality.rankCorrelation = pearson(ranks(hops), ranks(distances));
    return quality;
}

} // namespace LayoutBench
