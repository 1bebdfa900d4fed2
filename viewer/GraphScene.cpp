/*
 * Builds the subtree that draws one graph and keeps it in step with that graph from frame to
 * frame. The root's children are addressed by fixed positions, so reload() attaches them in one
 * set order and later changes swap a child in place. reload() takes the groups from an adopted
 * preparation or calls prepare() itself; update() then runs once a frame to move nodes, recompute
 * edges, refresh the overlay and let the label budgets choose. The budgets are read from the
 * settings before the labels group is made, because createDeferredEdgeLabels() hands the edge
 * budget its graph and geode.
 */
#include "viewer/GraphScene.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "layout/FrameGate.h"
#include "viewer/EdgeGroup.h"
#include "viewer/EdgeLabelBudget.h"
#include "viewer/FrameGateCallback.h"
#include "viewer/NodeBatchGroup.h"
#include "viewer/NodeGroup.h"
#include "viewer/NodeLabelBudget.h"
#include "viewer/SkyNoise.h"
#include "viewer/TextureLibrary.h"

#include <osg/Geode>
#include <osgUtil/Optimizer>

#include <algorithm>
#include <cstdint>

namespace Vwr {

GraphScene::GraphScene(Data::Graph *initialGraph, osg::ref_ptr<osg::Camera> initialCamera)
    : appConf(App::ConfigStore::getInstance())
    , camera(initialCamera.valid() ? initialCamera : osg::ref_ptr<osg::Camera>(new osg::Camera))
    , root(new osg::Group)
    , customGroup(new osg::Group)
{
    // The layout's threads wait while the scene is culled (if the settings let them).
    root->setCullCallback(new FrameGateCallback);
    root->addChild(createSkyNode());
    backgroundPosition = 0;
    readLabelBudget();
    readEdgeLabelBudget();
    reload(initialGraph);
}

// Defaulted here, where the group and budget types are complete; the header only declares them,
// and unique_ptr needs the full type to delete.
GraphScene::~GraphScene() = default;

GraphScene::Prepared::~Prepared() = default;

void GraphScene::beginPreparation()
{
    // The shared slots are filled here, so that the preparing thread only reads them.
    TextureLibrary::getEdgeTexture();
    TextureLibrary::getOrientedEdgeTexture();
}

std::unique_ptr<GraphScene::Prepared> GraphScene::prepare(Data::Graph *graphToShow) const
{
    Q_ASSERT_X(graphToShow, "Vwr::GraphScene::prepare", "a graph to prepare is required");
    auto made = std::make_unique<Prepared>();
    made->graph = graphToShow;
    Data::Graph::EdgeMap *shownEdges = graphToShow->getEdges();
    for (auto it = shownEdges->constBegin(); it != shownEdges->constEnd(); ++it)
        it.value()->setCamera(camera);
    made->nodeGroup = std::make_unique<NodeGroup>(graphToShow->getNodes());
    made->edgeGroup = std::make_unique<EdgeGroup>(shownEdges);
    made->metaNodeGroup = std::make_unique<NodeGroup>(graphToShow->getMetaNodes());
    made->metaEdgeGroup = std::make_unique<EdgeGroup>(graphToShow->getMetaEdges());
    osgUtil::Optimizer optimizer;
    optimizer.optimize(made->edgeGroup->getGroup().get(), osgUtil::Optimizer::CHECK_GEOMETRY);
    return made;
}

void GraphScene::adopt(std::unique_ptr<Prepared> prepared)
{
    // Replaces, and so destroys, an earlier preparation that no reload has taken.
    adopted = std::move(prepared);
}

void GraphScene::reload(Data::Graph *newGraph)
{
    // The groups go first: they hold the previous graph's nodes and edges.
    metaEdgeGroup.reset();
    edgeGroup.reset();
    metaNodeGroup.reset();
    nodeGroup.reset();
    // Highest position first, because removing a child shifts the later ones down. With seven
    // children, positions 6 to 1 go and the sky stays; before the first update after a reload
    // there is no child 6 and the bounds check skips it.
    for (unsigned int position : {6u, 5u, 4u, 3u, 2u, 1u})
        if (position < root->getNumChildren() && root->getNumChildren() > 1)
            root->removeChild(position);
    // Overlay children are not the graph's; the group is re-attached by the next update.
    customGroup->removeChildren(0, customGroup->getNumChildren());
    emptyNodes.reset();
    emptyEdges.reset();
    emptyMetaNodes.reset();
    emptyMetaEdges.reset();

    // Both budgets let go of the old graph before the new one is set; the node budget gets the new
    // graph below, the edge budget in createDeferredEdgeLabels().
    if (labelBudget)
        labelBudget->setGraph(nullptr);
    if (edgeLabelBudget)
        edgeLabelBudget->setGraph(nullptr, nullptr);
    graph = newGraph;
    ++reloadCount;
    if (graph) {
        nodes = graph->getNodes();
        edges = graph->getEdges();
        metaNodes = graph->getMetaNodes();
        metaEdges = graph->getMetaEdges();
    } else {
        // Without a graph the four pointers lead to empty maps, so loops over nodes or edges need
        // no null check once a reload has run.
        emptyNodes = std::make_unique<NodeMap>();
        emptyEdges = std::make_unique<EdgeMap>();
        emptyMetaNodes = std::make_unique<NodeMap>();
        emptyMetaEdges = std::make_unique<EdgeMap>();
        nodes = emptyNodes.get();
        edges = emptyEdges.get();
        metaNodes = emptyMetaNodes.get();
        metaEdges = emptyMetaEdges.get();
    }

    // Moving it out empties adopted in every case, so a preparation serves one reload at most.
    // After adopt() for graph A, a reload of graph B destroys A's objects and prepares B's here.
    std::unique_ptr<Prepared> made = std::move(adopted);
    if (!made || !graph || made->graph != graph) {
        made.reset();
        if (graph) {
            beginPreparation();
            made = prepare(graph);
        } else {
            made = std::make_unique<Prepared>();
            made->nodeGroup = std::make_unique<NodeGroup>(nodes);
            made->edgeGroup = std::make_unique<EdgeGroup>(edges);
            made->metaNodeGroup = std::make_unique<NodeGroup>(metaNodes);
            made->metaEdgeGroup = std::make_unique<EdgeGroup>(metaEdges);
        }
    }
    if (labelBudget)
        labelBudget->setGraph(graph);

    // The order of the addChild calls has to match the position numbers: only the sky is attached
    // at this point, so the first group becomes child 1.
    nodeGroup = std::move(made->nodeGroup);
    root->addChild(nodeGroup->getGroup());
    nodesPosition = 1;
    edgeGroup = std::move(made->edgeGroup);
    root->addChild(edgeGroup->getGroup());
    edgesPosition = 2;
    metaNodeGroup = std::move(made->metaNodeGroup);
    root->addChild(metaNodeGroup->getGroup());
    metaNodesPosition = 3;
    metaEdgeGroup = std::move(made->metaEdgeGroup);
    root->addChild(metaEdgeGroup->getGroup());
    metaEdgesPosition = 4;
    // Needs the node group and both edge groups in place, as the drawing mode comes from
    // nodeGroup->isBatched().
    readEdgeDrawing();
    root->addChild(createDeferredEdgeLabels());
    labelsPosition = 5;
    customNodesPosition = 6;

    // A copy: a listener may remove itself.
    const auto listeners = reloadListeners;
    // The copy also means that a listener removed by an earlier one is still called this round,
    // and one added during the loop waits for the next reload.
    for (const auto &[id, listener] : listeners)
        listener(graph);
}

int GraphScene::addReloadListener(std::function<void(Data::Graph *)> listener)
{
    reloadListeners.emplace_back(nextListenerId, std::move(listener));
    return nextListenerId++;
}

void GraphScene::removeReloadListener(int id)
{
    reloadListeners.remove_if([id](const auto &entry) { return entry.first == id; });
}

void GraphScene::setCamera(osg::ref_ptr<osg::Camera> value)
{
    camera = value;
    for (auto it = edges->constBegin(); it != edges->constEnd(); ++it)
        it.value()->setCamera(camera);
}

void GraphScene::update()
{
    // The layout's threads wait while the frame's passes run (if the settings let them).
    const Layout::FrameGate::Closed closed;
    // The overlay is taken out here and appended again after this frame's passes. Right after a
    // reload there are six children, so 6 < 6 fails and nothing is removed.
    if (customNodesPosition < root->getNumChildren())
        root->removeChild(customNodesPosition);

    // Meta elements are brought in step first, then the nodes move, and the edge geometry comes
    // last so that it is computed after this frame's node steps.
    metaNodeGroup->syncNodes();
    metaEdgeGroup->syncPrimitiveSets();

    // Speed 1 takes a node the whole way in one frame; the setting is not read then.
    const float speed = interpolationDenied ? 1.0f
                                            : App::toFiniteFloat(appConf->getValue(QStringLiteral(
                                                "Viewer.Display.InterpolationSpeed")));
    nodeGroup->updatePositions(speed);
    metaNodeGroup->updatePositions(speed);
    // A hundredth of a unit is far below a pixel at any distance the camera can see a
    // node from.
    constexpr float VisibleStep = 0.01f;
    // A largest step of 0.02 counts as moving, 0.005 does not. The thinning check below can only
    // add to this, not clear it.
    moving = std::max(nodeGroup->getLargestStep(), metaNodeGroup->getLargestStep()) > VisibleStep;

    edgeGroup->updateGeometry();
    metaEdgeGroup->updateGeometry();
    // A frame that drew only part of the edges or squares is followed by one that draws
    // them all.
    moving = moving || edgeGroup->isThinned() || metaEdgeGroup->isThinned()
             || nodeGroup->isThinned() || metaNodeGroup->isThinned();

    // The overlay group is reused; only its children follow the list, and only when the
    // list changed.
    bool same = customGroup->getNumChildren() == customNodes.size();
    // Equal length is not enough: the children are compared by pointer and in order, so a list
    // changed from a, b to b, a is rebuilt too.
    if (same) {
        unsigned int i = 0;
        for (const osg::ref_ptr<osg::Node> &node : customNodes)
            if (customGroup->getChild(i++) != node.get()) {
                same = false;
                break;
            }
    }
    if (!same) {
        customGroup->removeChildren(0, customGroup->getNumChildren());
        for (const osg::ref_ptr<osg::Node> &node : customNodes)
            customGroup->addChild(node);
    }
    root->addChild(customGroup);

    if (labelBudget)
        labelBudget->update(camera.get());
    if (edgeLabelBudget)
        edgeLabelBudget->update(camera.get());
}

void GraphScene::readEdgeLabelBudget()
{
    const int budget =
        std::max(0, appConf->getValue(QStringLiteral("Viewer.Labels.MaxShownEdges")).toInt());
    // No budget counts as 0, and a negative setting was raised to 0, so -5 without a budget
    // changes nothing. An unchanged number keeps the present object.
    if ((edgeLabelBudget ? edgeLabelBudget->getBudget() : 0) == budget)
        return;
    // The labels group is made anew right after (reload, reloadConfig), hidden.
    edgeLabelBudget.reset();
    if (budget > 0)
        edgeLabelBudget = std::make_unique<EdgeLabelBudget>(budget);
}

void GraphScene::readLabelBudget()
{
    const int budget =
        std::max(0, appConf->getValue(QStringLiteral("Viewer.Labels.MaxShown")).toInt());
    if ((labelBudget ? labelBudget->getBudget() : 0) == budget)
        return;
    // The labels shown so far go, and come back under the new rule.
    const bool on = nodeLabelsOn;
    // Hides through the old rule, while the old budget still exists. The call also overwrites
    // nodeLabelsOn, which is why its value was saved.
    setNodeLabelsVisible(false);
    labelBudget.reset();
    if (budget > 0) {
        labelBudget = std::make_unique<NodeLabelBudget>(budget);
        labelBudget->setGraph(graph);
    }
    setNodeLabelsVisible(on);
}

bool GraphScene::hasAnimation() const
{
    for (const EdgeGroup *group : {edgeGroup.get(), metaEdgeGroup.get()}) {
        if (group && group->getOrientedEdgeGeometry()
            && group->getOrientedEdgeGeometry()->getNumPrimitiveSets() > 0)
            return true;
    }
    return false;
}

osg::ref_ptr<osg::Group> GraphScene::createEdgeLabels()
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    for (auto it = edges->constBegin(); it != edges->constEnd(); ++it)
        geode->addDrawable(it.value()->createLabel(it.value()->getLabelText()));
    osg::ref_ptr<osg::Group> labels = new osg::Group;
    labels->addChild(geode);
    labels->setNodeMask(0);
    return labels;
}

osg::ref_ptr<osg::Node> GraphScene::createSkyNode()
{
    // Text that is no decimal number reads as 0; 300 becomes 44 and -1 becomes 255.
    const auto channel = [this](const char *key) {
        // Only the low 8 bits count: 256 is 0 again.
        return static_cast<std::uint8_t>(appConf->getValue(QLatin1String(key)).toInt(nullptr, 10));
    };
    const std::uint8_t blue = channel("Viewer.Display.BackGround.B");
    const std::uint8_t green = channel("Viewer.Display.BackGround.G");
    const std::uint8_t red = channel("Viewer.Display.BackGround.R");
    return SkyNoise::createSkyNode(red, green, blue);
}

void GraphScene::replaceChild(unsigned int position, osg::Node *child)
{
    // setChild swaps in place, so the other positions hold; a position not attached yet is
    // skipped.
    if (position < root->getNumChildren())
        root->setChild(position, child);
}

void GraphScene::reloadConfig()
{
    // The temporary ref_ptr keeps the new node alive until the root has taken its own reference.
    replaceChild(backgroundPosition, createSkyNode().get());
    // The node squares share their type's render state: built anew from the current
    // textures before the nodes take it.
    if (graph)
        for (Data::Type *type : *graph->getTypes())
            if (type)
                type->resetStateSet();
    // Labels follow a changed choice of label attributes (the edge labels are made anew
    // below anyway).
    const QStringList labelAttributes = Data::Graph::splitAttributeNames(
        appConf->getValue(QStringLiteral("Viewer.Labels.Attributes")));
    const bool relabel = graph && graph->getLabelAttributes() != labelAttributes;
    if (relabel)
        graph->setLabelAttributes(labelAttributes);
    for (auto it = nodes->constBegin(); it != nodes->constEnd(); ++it) {
        if (relabel)
            it.value()->setData(it.value()->getData());
        it.value()->reloadConfig();
    }
    readLabelBudget();
    readEdgeLabelBudget();
    replaceChild(labelsPosition, createDeferredEdgeLabels().get());
    // The new labels group is hidden, so the labels need not follow the edges; to see them again,
    // setEdgeLabelsVisible(true) has to be called.
    if (edgeGroup)
        edgeGroup->setLabelsFollow(false);
    readEdgeDrawing();
    TextureLibrary::resetTextures();
}

void GraphScene::narrowPicking(const osg::Matrixd &modelViewProjection, float xMin, float yMin,
                               float xMax, float yMax, bool nearestOnly)
{
    // nearestOnly goes to the edge groups only; a node group takes part only when it has a batch
    // group.
    for (EdgeGroup *group : {edgeGroup.get(), metaEdgeGroup.get()})
        if (group)
            group->narrowPicking(modelViewProjection, xMin, yMin, xMax, yMax, nearestOnly);
    for (NodeGroup *group : {nodeGroup.get(), metaNodeGroup.get()})
        if (group && group->getBatchGroup())
            group->getBatchGroup()->narrowPicking(modelViewProjection, xMin, yMin, xMax, yMax);
}

// Reaches the same groups as narrowPicking() and has to follow it, or later picks would stay
// limited to the old rectangle.
void GraphScene::widenPicking()
{
    for (EdgeGroup *group : {edgeGroup.get(), metaEdgeGroup.get()})
        if (group)
            group->widenPicking();
    for (NodeGroup *group : {nodeGroup.get(), metaNodeGroup.get()})
        if (group && group->getBatchGroup())
            group->getBatchGroup()->widenPicking();
}

void GraphScene::readEdgeDrawing()
{
    // Edges are drawn at once where the nodes are drawn in batches: both answer a graph too
    // large for a draw call per element.
    const bool atOnce = nodeGroup && nodeGroup->isBatched();
    // Raised to 0 before the cast to std::size_t, where -1 would turn into a huge budget.
    const qlonglong budget = std::max<qlonglong>(
        0, appConf->getValue(QStringLiteral("Viewer.Display.MovingEdgeBudget")).toLongLong());
    const qlonglong stillBudget = std::max<qlonglong>(
        0, appConf->getValue(QStringLiteral("Viewer.Display.StillEdgeBudget")).toLongLong());
    const qlonglong drawPart = std::max<qlonglong>(
        0, appConf->getValue(QStringLiteral("Viewer.Display.BatchedDrawPart")).toLongLong());
    // Meta edges follow the mode of the ordinary nodes, not that of metaNodeGroup.
    for (EdgeGroup *group : {edgeGroup.get(), metaEdgeGroup.get()})
        if (group) {
            group->setDrawnAtOnce(atOnce, static_cast<std::size_t>(budget),
                                  static_cast<std::size_t>(stillBudget));
            group->setDrawPart(static_cast<std::size_t>(drawPart));
        }
}

osg::ref_ptr<osg::Group> GraphScene::createDeferredEdgeLabels()
{
    // Makes the next setEdgeLabelsVisible(true) build the labels, unless a budget takes over the
    // geode below.
    edgeLabelsBuilt = false;
    osg::ref_ptr<osg::Group> labels = new osg::Group;
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    labels->addChild(geode);
    labels->setNodeMask(0);
    // With a budget the geode holds the chosen edges' labels only, and from the start.
    if (edgeLabelBudget) {
        edgeLabelBudget->setGraph(graph, geode);
        edgeLabelBudget->setVisible(false);
        // Keeps setEdgeLabelsVisible() from replacing the budget's geode with one that holds every
        // edge's label.
        edgeLabelsBuilt = true;
    }
    return labels;
}

void GraphScene::setEdgeLabelsVisible(bool visible)
{
    if (visible && !edgeLabelsBuilt && labelsPosition < root->getNumChildren()) {
        replaceChild(labelsPosition, createEdgeLabels().get());
        edgeLabelsBuilt = true;
    }
    if (labelsPosition < root->getNumChildren())
        root->getChild(labelsPosition)->setNodeMask(visible ? 1 : 0);
    if (edgeLabelBudget) {
        // The budget moves its own labels.
        edgeLabelBudget->setVisible(visible);
        if (edgeGroup)
            edgeGroup->setLabelsFollow(false);
        return;
    }
    if (edgeGroup)
        edgeGroup->setLabelsFollow(visible);
}

void GraphScene::setNodeLabelsVisible(bool visible)
{
    nodeLabelsOn = visible;
    if (labelBudget) {
        labelBudget->setVisible(visible);
        return;
    }
    // Null only while the constructor reads the label budget, before the first reload.
    if (!nodes)
        return;
    for (auto it = nodes->constBegin(); it != nodes->constEnd(); ++it)
        it.value()->showLabel(visible);
}

} // namespace Vwr
