/*
 * Turns stored attribute values back into view state. The first pass over nodes and edges applies
 * the fixed state and colours in place and collects the elements marked as meta. With a layout
 * selected, meta nodes are then made anew, followed by the edges that touch them or are marked
 * themselves, and the old nodes are removed last. That order matters: the new edges need the new
 * nodes as ends, and the old nodes are the keys by which those are found.
 */
#include "manager/ViewStateRestorer.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "manager/GraphMLWriter.h"

#include <QHash>
#include <QStringList>

#include <vector>

namespace Manager {

namespace {

// A negative key stands for an attribute the graph does not have and gives false. Values such as "
// TRUE " and "1" give true; "yes" and an empty text do not.
bool flag(const Data::Graph *graph, const QVector<Data::DataValue> &data, int key)
{
    if (key < 0)
        return false;
    const QString value = graph->attributeValue(data, key).trimmed();
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
           || value == QLatin1String("1");
}

// "r,g,b,a" with every component a number; false otherwise.
bool color(const Data::Graph *graph, const QVector<Data::DataValue> &data, int key,
           osg::Vec4f *result)
{
    if (key < 0)
        return false;
    const QStringList parts = graph->attributeValue(data, key).split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    // Filled apart from result, so that a bad component leaves the caller's colour untouched:
    // "1,0,x,1" fails at the third part after two were already stored. Spaces around a number are
    // accepted.
    osg::Vec4f value;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        value[i] = parts.at(i).trimmed().toFloat(&ok);
        if (!ok)
            return false;
    }
    *result = value;
    return true;
}

// Fixes the node and shows its square. The check for the drawable keeps a node that already shows
// it from getting it twice.
void fix(Data::Node *node)
{
    node->setFixed(true);
    const osg::ref_ptr<osg::Geometry> square = node->getSquare();
    if (square.valid() && !node->containsDrawable(square.get()))
        node->addDrawable(square.get());
}

} // namespace

void ViewStateRestorer::restore(Data::Graph *graph)
{
    if (!graph)
        return;
    const int fixedKey = graph->findAttributeKey(GraphMLWriter::FixedKey, true);
    const int nodeColorKey = graph->findAttributeKey(GraphMLWriter::ColorKey, true);
    const int edgeColorKey = graph->findAttributeKey(GraphMLWriter::ColorKey, false);
    const int nodeMetaKey = graph->findAttributeKey(GraphMLWriter::MetaKey, true);
    const int edgeMetaKey = graph->findAttributeKey(GraphMLWriter::MetaKey, false);
    // A graph without these attributes costs five key lookups and no walk over its elements.
    if (fixedKey < 0 && nodeColorKey < 0 && edgeColorKey < 0 && nodeMetaKey < 0 && edgeMetaKey < 0)
        return;

    // Shared by the nodes as they were read and by their replacements, so that a meta node made
    // anew gets the same fixed state and colour from the copied data.
    auto applyNodeState = [&](Data::Node *node, const QVector<Data::DataValue> &data) {
        if (flag(graph, data, fixedKey))
            fix(node);
        osg::Vec4f value;
        if (color(graph, data, nodeColorKey, &value))
            node->setColor(value);
    };
    // Meta elements are only collected during the walk, since replacing them at once would change
    // the container being iterated. The ref_ptrs also keep the old nodes alive, so their addresses
    // stay valid as keys of replacement.
    std::vector<osg::ref_ptr<Data::Node>> metaNodes;
    for (const osg::ref_ptr<Data::Node> &node : std::as_const(*graph->getNodes())) {
        applyNodeState(node.get(), node->getData());
        if (flag(graph, node->getData(), nodeMetaKey))
            metaNodes.push_back(node);
    }
    std::vector<osg::ref_ptr<Data::Edge>> metaEdges;
    for (const osg::ref_ptr<Data::Edge> &edge : std::as_const(*graph->getEdges())) {
        osg::Vec4f value;
        if (color(graph, edge->getData(), edgeColorKey, &value))
            edge->setEdgeColor(value);
        if (flag(graph, edge->getData(), edgeMetaKey))
            metaEdges.push_back(edge);
    }
    // The fixed state and colours set above stay in place when this returns early.
    if ((metaNodes.empty() && metaEdges.empty()) || !graph->getSelectedLayout())
        return;

    // Meta nodes made anew in the selected layout, in the order the file had them.
    QHash<const Data::Node *, osg::ref_ptr<Data::Node>> replacement;
    for (const osg::ref_ptr<Data::Node> &old : metaNodes) {
        osg::ref_ptr<Data::Node> node = graph->addNode(
            QStringLiteral("metaNode"), graph->getNodeMetaType(), old->getTargetPosition());
        if (old->hasStartPosition())
            node->setStartPosition(old->getTargetPosition());
        node->setGraphMLId(old->getGraphMLId());
        node->setData(old->getData());
        applyNodeState(node.get(), node->getData());
        replacement.insert(old.get(), node);
    }
    // Every edge that touches one of them, or is marked itself, made anew between the new
    // ends, in id order (the file's order).
    std::vector<osg::ref_ptr<Data::Edge>> remade;
    // Gathered before any is remade, because the next loop adds and removes edges in this same
    // container. An edge between two ordinary nodes is included only when it carries the meta
    // flag.
    for (const osg::ref_ptr<Data::Edge> &edge : std::as_const(*graph->getEdges())) {
        if (!edge->getSrcNode() || !edge->getDstNode())
            continue;
        if (replacement.contains(edge->getSrcNode().get())
            || replacement.contains(edge->getDstNode().get())
            || flag(graph, edge->getData(), edgeMetaKey))
            remade.push_back(edge);
    }
    for (const osg::ref_ptr<Data::Edge> &old : remade) {
        // An end without a replacement is its own default: an edge from a meta node to an ordinary
        // one gets the new node as source and keeps its old target.
        osg::ref_ptr<Data::Node> src =
            replacement.value(old->getSrcNode().get(), old->getSrcNode());
        osg::ref_ptr<Data::Node> dst =
            replacement.value(old->getDstNode().get(), old->getDstNode());
        // An ordinary edge that merely touches a meta node is remade too, but keeps its own name
        // and type.
        const bool meta = flag(graph, old->getData(), edgeMetaKey);
        osg::ref_ptr<Data::Edge> edge =
            graph->addEdge(meta ? QStringLiteral("metaEdge") : old->getName(), src, dst,
                           meta ? graph->getEdgeMetaType() : old->getType(), old->isOriented());
        if (!edge.valid())
            continue;
        edge->setGraphMLId(old->getGraphMLId());
        edge->setData(old->getData());
        osg::Vec4f value;
        if (color(graph, edge->getData(), edgeColorKey, &value))
            edge->setEdgeColor(value);
        // Comes after the id, data and colour have been carried over to the new edge.
        graph->removeEdge(old);
    }
    for (const osg::ref_ptr<Data::Node> &old : metaNodes)
        graph->removeNode(old);
}

} // namespace Manager
