#include "viewer/GraphSearch.h"

#include "data/Graph.h"
#include "data/Node.h"

#include <algorithm>

namespace Vwr {

namespace {

// Between the texts of one node and after the last: a needle never holds it (see fold).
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

void GraphSearch::rebuildIfStale()
{
    if (!graph) {
        haystack.clear();
        starts.clear();
        nodes.clear();
        builtFor = nullptr;
        return;
    }
    if (builtFor == graph && builtVersion == graph->getStructureVersion())
        return;
    haystack.clear();
    starts.clear();
    nodes.clear();
    const Data::Graph::NodeMap &index = *graph->getNodes();
    starts.reserve(index.size());
    nodes.reserve(index.size());
    for (const osg::ref_ptr<Data::Node> &node : index) {
        starts.append(haystack.size());
        nodes.append(node.get());
        // The label breaks its lines where the name has blanks: searched as the name reads.
        QString label = node->getLabelText();
        label.replace(QLatin1Char('\n'), QLatin1Char(' '));
        haystack += fold(label);
        haystack += separator;
        if (node->getName() != label) {
            haystack += fold(node->getName());
            haystack += separator;
        }
        for (const Data::DataValue &data : node->getData()) {
            haystack += fold(data.value);
            haystack += separator;
        }
    }
    builtFor = graph;
    builtVersion = graph->getStructureVersion();
}

template <typename Visit> void GraphSearch::scan(const QString &text, Visit visit)
{
    const QString needle = fold(text.trimmed());
    if (needle.isEmpty())
        return;
    rebuildIfStale();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0)
            break;
        // The node whose part holds the hit; the scan goes on after that part.
        const auto next = std::upper_bound(starts.constBegin(), starts.constEnd(), at);
        const qsizetype i = (next - starts.constBegin()) - 1;
        visit(i);
        if (next == starts.constEnd())
            break;
        from = *next;
    }
}

GraphSearch::NodeList GraphSearch::find(const QString &text)
{
    NodeList found;
    scan(text, [&](qsizetype i) { found.append(osg::ref_ptr<Data::Node>(nodes[i])); });
    return found;
}

int GraphSearch::count(const QString &text)
{
    int n = 0;
    scan(text, [&](qsizetype) { ++n; });
    return n;
}

} // namespace Vwr
