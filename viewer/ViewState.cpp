/*
 * Holds the switchable views of one graph and writes their effect onto its nodes and edges. Hiding
 * and highlighting meet in one pass that works out each element's state afresh from the stored
 * sets. Colouring and sizing collect one value per element, let AttributeMapping turn the list
 * into colours or factors, and hand the results back by position, so the element maps must not
 * change in between. Colours can then be made permanent, which ends the colour views. A reload of
 * the scene swaps the graph and clears the stored mappings, hidden types and focus.
 */
#include "viewer/ViewState.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeGroup.h"

#include <QHash>

#include <osg/AutoTransform>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vwr {

ViewState::ViewState(Vwr::GraphScene *graphScene, QObject *parent)
    : QObject(parent)
    , scene(graphScene)
{
    if (!scene)
        return;
    graph = scene->getGraph();
    // The callback captures this, so the id is kept for the destructor to take the listener out
    // again.
    listenerId = scene->addReloadListener([this](Data::Graph *newGraph) { reset(newGraph); });
}

ViewState::~ViewState()
{
    if (scene)
        scene->removeReloadListener(listenerId);
}

void ViewState::reset(Data::Graph *newGraph)
{
    // The new graph's elements are fresh: nothing of the old views is on them.
    graph = newGraph;
    hiddenNodeTypes.clear();
    hiddenEdgeTypes.clear();
    focus.clear();
    nodeColorAttribute.clear();
    edgeColorAttribute.clear();
    nodeColors = ColorMapping();
    edgeColors = ColorMapping();
    sizeSource = SizeSource::Uniform;
    emit changed();
    emit graphChanged();
}

void ViewState::setTypeHidden(const Data::Type *type, bool forNodes, bool hidden)
{
    QSet<const Data::Type *> &set = forNodes ? hiddenNodeTypes : hiddenEdgeTypes;
    // Membership equal to the wanted state means there is nothing to do, which saves a pass over
    // the graph and a signal.
    if (!type || set.contains(type) == hidden)
        return;
    if (hidden)
        set.insert(type);
    else
        set.remove(type);
    applyVisibility();
    emit changed();
}

void ViewState::setNeighbourHighlight(bool on)
{
    if (highlight == on)
        return;
    highlight = on;
    applyVisibility();
    emit changed();
}

void ViewState::setFocusNodes(const QList<osg::ref_ptr<Data::Node>> &nodes)
{
    // Stored even while the highlight is off, so that switching it on later starts from the
    // current focus.
    focus = nodes;
    if (highlight)
        applyVisibility();
}

void ViewState::applyVisibility()
{
    if (!graph)
        return;
    // The lit part: focus nodes of the shown graph, their neighbours and every edge between
    // two of them (also between two neighbours: a triangle around the focus stays whole).
    QSet<const Data::Node *> litNodes;
    if (highlight)
        for (const osg::ref_ptr<Data::Node> &node : std::as_const(focus)) {
            // The focus list is set from outside and may hold null entries or nodes of another
            // graph; these light nothing.
            if (!node.valid() || node->getGraph() != graph)
                continue;
            litNodes.insert(node.get());
            for (const osg::ref_ptr<Data::Edge> &edge : *node->getEdges())
                if (const Data::Node *other = edge->getOtherNode(node.get()))
                    litNodes.insert(other);
        }
    // An empty lit set means no usable focus, and then nothing is dimmed rather than everything.
    const bool dimming = !litNodes.isEmpty();

    // Nodes come before edges because the edge pass reads the node masks set here. A mask of 0
    // keeps OSG's traversals out of the node.
    for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes()) {
        node->setNodeMask(hiddenNodeTypes.contains(node->getType()) ? 0u : ~0u);
        node->setDimmed(dimming && !litNodes.contains(node.get()));
    }
    for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges()) {
        const Data::Node *src = edge->getSrcNode().get();
        const Data::Node *dst = edge->getDstNode().get();
        // Worked out anew on every pass: an edge hidden only through its end node shows again once
        // that node's type does.
        const bool hidden = hiddenEdgeTypes.contains(edge->getType())
                            || (src && src->getNodeMask() == 0) || (dst && dst->getNodeMask() == 0);
        edge->setViewHidden(hidden);
        // Both ends must be lit. With focus A and neighbours B and C, edge B-C stays bright, while
        // an edge from C to an unlit D is dimmed.
        edge->setDimmed(dimming && !(litNodes.contains(src) && litNodes.contains(dst)));
    }
}

void ViewState::colorByType()
{
    if (graph) {
        for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
            node->clearViewColor();
        for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
            edge->clearViewColor();
    }
    nodeColorAttribute.clear();
    edgeColorAttribute.clear();
    nodeColors = ColorMapping();
    edgeColors = ColorMapping();
    emit changed();
}

// Builds the whole factor table before touching any state, so a refusal leaves the present sizes
// as they are. Uniform skips the values and passes an empty table on.
bool ViewState::sizeBy(SizeSource source, const QString &attribute)
{
    if (!graph)
        return false;
    const Data::Graph::NodeMap &nodes = *graph->getNodes();
    QHash<const Data::Node *, float> factors;
    if (source != SizeSource::Uniform) {
        QVector<double> values;
        values.reserve(nodes.size());
        bool anyNumber = false;
        for (const osg::ref_ptr<Data::Node> &node : nodes) {
            // NaN marks a node without a number; it keeps the node's place in the list, so values
            // and nodes stay aligned.
            double value = std::numeric_limits<double>::quiet_NaN();
            if (source == SizeSource::Degree)
                value = static_cast<double>(node->getEdges()->size());
            else if (!AttributeMapping::toNumber(nodeValue(graph, node.get(), attribute), value))
                value = std::numeric_limits<double>::quiet_NaN();
            anyNumber = anyNumber || std::isfinite(value);
            values.append(value);
        }
        if (!anyNumber)
            return false;
        const auto [smallest, largest] = sizeFactors();
        const QVector<float> sized = AttributeMapping::sizes(values, smallest, largest);
        // Both loops walk the same unchanged map, so the i-th factor belongs to the i-th node.
        qsizetype i = 0;
        for (const osg::ref_ptr<Data::Node> &node : nodes)
            factors.insert(node.get(), sized[i++]);
    }
    sizeSource = source;
    applySizes(factors);
    emit changed();
    return true;
}

// Text that is empty, not a number, negative or infinite falls back to the default. The largest is
// then raised to the smallest if needed: a minimum of 5 with no maximum set gives 5 and 5, not 5
// and 3.
std::pair<float, float> ViewState::sizeFactors()
{
    const auto read = [](const char *key, float fallback) {
        bool ok = false;
        const double value =
            App::ConfigStore::getInstance()->getValue(QLatin1String(key)).trimmed().toDouble(&ok);
        return ok && std::isfinite(value) && value >= 0.0 ? float(value) : fallback;
    };
    const float smallest = read("Viewer.Display.SizeByMin", minFactor);
    const float largest = read("Viewer.Display.SizeByMax", maxFactor);
    return {smallest, std::max(smallest, largest)};
}

void ViewState::applySizes(const QHash<const Data::Node *, float> &factors)
{
    if (!scene || !scene->getNodeGroup())
        return;
    scene->getNodeGroup()->setSizeFactors(factors);
}

} // namespace Vwr

namespace Vwr {

QString ViewState::nodeValue(const Data::Graph *graph, const Data::Node *node,
                             const QString &attribute)
{
    if (!graph || !node)
        return QString();
    // The flag picks the node keys; edgeValue passes false for the edge keys.
    return graph->attributeValue(node->getData(), graph->findAttributeKey(attribute, true));
}

QString ViewState::edgeValue(const Data::Graph *graph, const Data::Edge *edge,
                             const QString &attribute)
{
    if (!graph || !edge)
        return QString();
    return graph->attributeValue(edge->getData(), graph->findAttributeKey(attribute, false));
}

// Works in a fixed order: copy view colours into the elements' own colours, compare those per
// type, update the types, and only then drop the view colours that the first step reads.
bool ViewState::applyColorMapping()
{
    if (!graph || !hasColorMapping())
        return false;
    QSet<Data::Type *> touched;
    for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
        if (node->hasViewColor()) {
            node->setColor(node->getViewColor());
            touched.insert(node->getType());
        }
    for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
        if (edge->hasViewColor()) {
            edge->setEdgeColor(edge->getViewColor());
            touched.insert(edge->getType());
        }
    // A type takes a colour only when all its elements, of either kind, now show it: one
    // pass over the elements gathers, for each type touched, whether they agree.
    struct Agreement
    {
        bool first = true;
        bool uniform = true;
        osg::Vec4f color;
    };
    QHash<Data::Type *, Agreement> agreements;
    for (Data::Type *type : std::as_const(touched)) {
        // Null and meta types get no entry, so agree passes over their elements and their settings
        // colour stays.
        if (type && !type->isMeta())
            agreements.insert(type, Agreement());
    }
    // The first element sets the colour to compare with, and one mismatch settles the result: red,
    // red, blue ends with uniform false, and a further red does not bring it back.
    const auto agree = [&](Data::Type *type, const osg::Vec4f &value) {
        const auto found = agreements.find(type);
        if (found == agreements.end())
            return;
        Agreement &agreement = found.value();
        if (agreement.first)
            agreement.color = value;
        agreement.uniform = agreement.uniform && value == agreement.color;
        agreement.first = false;
    };
    if (!agreements.isEmpty()) {
        // Goes over every element, not just those coloured by the view, so an element that kept
        // its own different colour stops its type from changing.
        for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
            agree(node->getType(), node->getColor());
        for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
            agree(edge->getType(), edge->getEdgeColor());
    }
    for (auto it = agreements.cbegin(); it != agreements.cend(); ++it) {
        const Agreement &agreement = it.value();
        // A type that already has the colour is left alone, which avoids a needless settings
        // change.
        if (!agreement.first && agreement.uniform
            && agreement.color != it.key()->getSettingsColor())
            it.key()->setSettingsColor(agreement.color);
    }
    // Clears both colour views and emits changed, so colorsApplied follows it.
    colorByType();
    emit colorsApplied();
    return true;
}

bool ViewState::colorBy(const QString &attribute, bool forNodes)
{
    if (!graph || graph->findAttributeKey(attribute, forNodes) < 0)
        return false;
    QVector<QString> values;
    if (forNodes) {
        values.reserve(graph->getNodes()->size());
        for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
            values.append(nodeValue(graph, node.get(), attribute));
    } else {
        values.reserve(graph->getEdges()->size());
        for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
            values.append(edgeValue(graph, edge.get(), attribute));
    }
    ColorMapping mapping = AttributeMapping::colors(values);
    // Nothing has been written to the elements yet, so an attribute without usable values leaves
    // the earlier colouring in place.
    if (mapping.kind == ColorMapping::Kind::None)
        return false;
    qsizetype i = 0;
    if (forNodes) {
        // Same map and order as when the values were gathered, so colour i fits element i.
        for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
            node->setViewColor(mapping.colors[i++]);
        nodeColorAttribute = attribute;
        // Moved only after the loop, which still reads the mapping's colours.
        nodeColors = std::move(mapping);
    } else {
        for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
            edge->setViewColor(mapping.colors[i++]);
        edgeColorAttribute = attribute;
        edgeColors = std::move(mapping);
    }
    emit changed();
    return true;
}

} // namespace Vwr
