/*
 * Finds nodes and edges by text in one pass over a single case-folded string. The string is
 * rebuilt on demand when the graph or its structure version has changed; starts[i] is where the
 * texts of entries[i] begin. scan() turns the offset of a hit back into an index, and find() and
 * count() differ only in what they do with it.
 */
#include "viewer/GraphSearch.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"

#include <algorithm>

namespace Vwr {

namespace {

// Between the texts of one element and after the last: a needle never holds it (see fold).
const QChar separator(0x1f);

QString fold(const QString &text)
{
    QString folded = text.toCaseFolded();
    folded.replace(separator, QLatin1Char(' '));
    return folded;
}

} // namespace

void GraphSearch::setGraph(const Data::Graph *value)
{
    if (value != graph)
        invalidate();
    graph = value;
}

void GraphSearch::append(const QString &text)
{
    haystack += fold(text);
    haystack += separator;
}

void GraphSearch::rebuildIfStale()
{
    if (!graph) {
        haystack.clear();
        starts.clear();
        entries.clear();
        builtFor = nullptr;
        return;
    }
    if (builtFor == graph && builtVersion == graph->getStructureVersion())
        return;
    haystack.clear();
    starts.clear();
    entries.clear();
    // Meta edges are not indexed, so no search finds them.
    const qsizetype total =
        graph->getNodes()->size() + graph->getMetaNodes()->size() + graph->getEdges()->size();
    starts.reserve(total);
    entries.reserve(total);
    const auto addNodes = [this](const Data::Graph::NodeMap &index, bool withData) {
        for (const osg::ref_ptr<Data::Node> &node : index) {
            // The start is noted before the texts. Each element adds at least one separator, even
            // with an empty label, so the starts strictly increase and an offset belongs to one
            // element.
            starts.append(haystack.size());
            entries.append({node.get(), nullptr});
            // The label breaks its lines where the name has blanks: searched as the name reads.
            QString label = node->getLabelText();
            label.replace(QLatin1Char('\n'), QLatin1Char(' '));
            append(label);
            if (node->getName() != label)
                append(node->getName());
            // Meta nodes are searched by label and name only.
            if (withData)
                for (const Data::DataValue &data : node->getData())
                    append(data.value);
        }
    };
    addNodes(*graph->getNodes(), true);
    addNodes(*graph->getMetaNodes(), false);
    for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges()) {
        starts.append(haystack.size());
        entries.append({nullptr, edge.get()});
        const QString label = edge->getLabelText();
        append(label);
        if (edge->getName() != label)
            append(edge->getName());
        for (const Data::DataValue &data : edge->getData())
            append(data.value);
    }
    builtFor = graph;
    builtVersion = graph->getStructureVersion();
}

template <typename Visit> void GraphSearch::scan(const QString &text, Visit visit)
{
    const QString needle = fold(text.trimmed());
    // Text made of blanks alone matches nothing rather than everything.
    if (needle.isEmpty())
        return;
    rebuildIfStale();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0)
            break;
        // The element whose part holds the hit; the scan goes on after that part.
        const auto next = std::upper_bound(starts.constBegin(), starts.constEnd(), at);
        // With starts 0, 10, 25 a hit at 12 gives *next = 25 and i = 1; the scan goes on at 25, so
        // an element with several hits is visited once.
        const qsizetype i = (next - starts.constBegin()) - 1;
        visit(i);
        if (next == starts.constEnd())
            break;
        from = *next;
    }
}

GraphSearch::Matches GraphSearch::find(const QString &text)
{
    Matches found;
    scan(text, [&](qsizetype i) {
        const Entry &entry = entries[i];
        // An entry has exactly one of its two pointers set.
        if (entry.node)
            found.nodes.append(osg::ref_ptr<Data::Node>(entry.node));
        else
            found.edges.append(osg::ref_ptr<Data::Edge>(entry.edge));
    });
    return found;
}

int GraphSearch::count(const QString &text)
{
    int n = 0;
    // Counts elements, not occurrences; meta nodes are included.
    scan(text, [&](qsizetype) { ++n; });
    return n;
}

} // namespace Vwr
