/*
 * Streams a reproducible random graph to disk as GraphML. Text gathers in one buffer that is
 * written out whenever it passes 1 MiB, so the document is never held whole in memory. All nodes
 * are written first, then the edges: a starting clique, then three per later node. Each edge also
 * records its two ends in a list, and later targets are drawn from that list.
 */
#include "bench/PreferentialGraphFile.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <random>
#include <vector>

namespace Bench {

namespace {

constexpr int EdgesPerNode = 3;
// The generator's raw output is used with a plain modulo, so the same node count gives the same
// edges on every run.
constexpr unsigned Seed = 20240601;

} // namespace

// Ends are chosen through the list of all edge ends so far.
bool writePreferentialGraph(const QString &fileName, int nodeCount, bool withData)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::mt19937 random(Seed);
    std::vector<int> ends;
    // Enough for every end: from 4 nodes on there are 3n - 6 edges, so 10 nodes give 24 edges and
    // 48 ends, within the 60 reserved.
    ends.reserve(size_t(nodeCount) * EdgesPerNode * 2);
    QByteArray out;
    out.reserve(1 << 20);
    auto flush = [&] {
        file.write(out);
        out.clear();
    };
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";
    if (withData) {
        out += "  <key id=\"type\" for=\"all\" attr.name=\"type\" attr.type=\"string\"/>\n"
               "  <key id=\"name\" for=\"all\" attr.name=\"name\" attr.type=\"string\"/>\n";
    }
    out += "  <graph id=\"pa\" edgedefault=\"undirected\">\n";
    for (int i = 0; i < nodeCount; ++i) {
        out += "    <node id=\"n" + QByteArray::number(i) + "\"";
        if (withData) {
            out += "><data key=\"type\">kind" + QByteArray::number(i % 10)
                   + "</data><data key=\"name\">node " + QByteArray::number(i) + "</data></node>\n";
        } else {
            out += "/>\n";
        }
        if (out.size() > (1 << 20))
            flush();
    }
    qint64 edgeIndex = 0;
    auto addEdge = [&](int source, int target) {
        out += "    <edge source=\"n" + QByteArray::number(source) + "\" target=\"n"
               + QByteArray::number(target) + "\"";
        if (withData) {
            out += "><data key=\"type\">link" + QByteArray::number(edgeIndex % 5)
                   + "</data><data key=\"name\">edge " + QByteArray::number(edgeIndex)
                   + "</data></edge>\n";
        } else {
            out += "/>\n";
        }
        ends.push_back(source);
        ends.push_back(target);
        ++edgeIndex;
        if (out.size() > (1 << 20))
            flush();
    };
    // A small clique to start from.
    for (int i = 0; i <= EdgesPerNode && i < nodeCount; ++i)
        for (int j = 0; j < i; ++j)
            addEdge(i, j);
    for (int i = EdgesPerNode + 1; i < nodeCount; ++i) {
        int chosen[EdgesPerNode];
        int count = 0;
        // The clique already put four distinct nodes in the list, so three different targets can
        // always be found.
        while (count < EdgesPerNode) {
            // A node appears once per edge it has, so a uniform draw favours high degrees: after
            // the clique, each of 4 nodes holds 3 of 12 entries.
            const int target = ends[random() % ends.size()];
            if (std::find(chosen, chosen + count, target) == chosen + count)
                chosen[count++] = target;
        }
        // Edges are added only after all three draws, so node i cannot pick itself.
        for (int target : chosen)
            addEdge(i, target);
    }
    out += "  </graph>\n</graphml>\n";
    flush();
    return true;
}

} // namespace Bench
