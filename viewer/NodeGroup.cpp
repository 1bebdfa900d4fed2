#include "viewer/NodeGroup.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Node.h"
#include "data/Type.h"
#include "viewer/FrameWorkers.h"
#include "viewer/NodeBatchGroup.h"
#include "viewer/NodeCullGroup.h"
#include "viewer/ScreenAutoTransform.h"

#include <osg/BoundingBox>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vwr {

NodeGroup::NodeGroup(NodeMap *nodeIndex)
    : index(nodeIndex)
    , appConf(App::ConfigStore::getInstance())
    , screenRotation(new ScreenRotation)
    , subtreeWatch(new NodeSubtree::Watch)
{
    const int batchedFrom =
        appConf->getValue(QStringLiteral("Viewer.Display.BatchedMinNodes")).toInt();
    if (batchedFrom > 0 && index->size() >= batchedFrom) {
        batchGroup = new NodeBatchGroup(screenRotation);
        group = batchGroup;
    } else {
        group = new NodeCullGroup(screenRotation);
    }
    if (appConf->getValue(QStringLiteral("Viewer.Display.NodesAlwaysOnTop")).toInt() != 0)
        group->getOrCreateStateSet()->setRenderBinDetails(100, "RenderBin",
                                                          osg::StateSet::USE_RENDERBIN_DETAILS);
    if (batchGroup.valid()) {
        buildBatches();
        // The bound from the start, for framing before the first frame; nothing glides yet.
        updateBatches(0.0f, nodeDistanceScale());
        return;
    }
    const float scale = nodeDistanceScale();
    for (auto it = index->constBegin(); it != index->constEnd(); ++it)
        buildSubtree(it.value().get(), group.get(), scale);
    rebuildDrawn();
}

NodeGroup::~NodeGroup() = default;

float NodeGroup::nodeDistanceScale() const
{
    return App::toFiniteFloat(
        appConf->getValue(QStringLiteral("Viewer.Display.NodeDistanceScale")));
}

void NodeGroup::buildSubtree(Data::Node *root, osg::Group *parent, float scale)
{
    if (!root || autoTransforms.contains(root->getId()))
        return;

    // One frame per node on the current path: the node, the edge it was reached by, its
    // group, how deep that group is nested and the next incident edge to follow.
    struct Frame
    {
        Data::Node *node;
        const Data::Edge *via;
        osg::Group *subtree;
        int depth;
        Data::NodeEdges::const_iterator next;
    };
    std::vector<Frame> path;

    auto enter = [&](Data::Node *node, const Data::Edge *via, osg::Group *into, int depth) {
        osg::ref_ptr<NodeSubtree> subtree = new NodeSubtree(subtreeWatch);
        subtrees.push_back(subtree);
        subtree->addChild(createAutoTransform(node, scale));
        // Children are appended as they are entered; each finishes before its next
        // sibling starts, so the order matches a recursive walk.
        into->addChild(subtree);
        path.push_back({node, via, subtree.get(), depth, node->getEdges()->constBegin()});
    };

    enter(root, nullptr, parent, 1);
    while (!path.empty()) {
        Frame &top = path.back();
        const auto end = top.node->getEdges()->constEnd();
        Data::Node *other = nullptr;
        const Data::Edge *via = nullptr;
        while (top.next != end && !other) {
            const Data::Edge *edge = top.next->get();
            ++top.next;
            if (!edge || edge == top.via)
                continue;
            Data::Node *candidate = edge->getSrcNode().get() == top.node ? edge->getDstNode().get()
                                                                         : edge->getSrcNode().get();
            if (!candidate || autoTransforms.contains(candidate->getId()))
                continue;
            // Only nodes of this group's own index are placed here: a meta node reached
            // from an ordinary node (or the reverse) is drawn and moved by the other group.
            const auto found = index->constFind(candidate->getId());
            if (found == index->constEnd() || found.value().get() != candidate)
                continue;
            other = candidate;
            via = edge;
        }
        if (!other) {
            path.pop_back();
            continue;
        }
        if (top.depth < MaxNestingDepth)
            enter(other, via, top.subtree, top.depth + 1);
        else
            enter(other, via, group.get(), 1);
    }
}

osg::ref_ptr<osg::AutoTransform> NodeGroup::createAutoTransform(Data::Node *node, float scale)
{
    // A node of a graph big enough for batches was made without a square of its own.
    node->buildSquareDrawable();
    osg::ref_ptr<osg::AutoTransform> transform = new ScreenAutoTransform(screenRotation);
    transform->setPosition(osg::Vec3d(node->getTargetPosition() * scale));
    transform->addChild(node);
    autoTransforms.insert(node->getId(), transform);
    return transform;
}

void NodeGroup::rebuildDrawn()
{
    std::vector<osg::ref_ptr<ScreenAutoTransform>> culled;
    std::vector<const Data::Node *> carried;
    culled.reserve(static_cast<size_t>(autoTransforms.size()));
    carried.reserve(static_cast<size_t>(autoTransforms.size()));
    for (auto it = autoTransforms.constBegin(); it != autoTransforms.constEnd(); ++it) {
        culled.emplace_back(static_cast<ScreenAutoTransform *>(it.value().get()));
        carried.push_back(it.value()->getNumChildren() == 1
                              ? dynamic_cast<const Data::Node *>(it.value()->getChild(0))
                              : nullptr);
    }
    static_cast<NodeCullGroup *>(group.get())->setTransforms(std::move(culled), std::move(carried));

    drawn.clear();
    drawn.reserve(static_cast<size_t>(index->size()));
    auto transform = autoTransforms.constBegin();
    const auto transformsEnd = autoTransforms.constEnd();
    // Both maps are ordered by id: one merged walk finds each node's transform.
    for (auto it = index->constBegin(); it != index->constEnd() && transform != transformsEnd;
         ++it) {
        const qlonglong id = it.key();
        while (transform != transformsEnd && transform.key() < id)
            ++transform;
        if (transform != transformsEnd && transform.key() == id)
            drawn.emplace_back(it.value().get(),
                               static_cast<ScreenAutoTransform *>(transform.value().get()));
    }
    drawnIndexSize = index->size();
}

void NodeGroup::updatePositions(float speed)
{
    if (batchGroup.valid()) {
        updateBatches(speed, nodeDistanceScale());
        return;
    }
    if (drawnIndexSize != index->size())
        rebuildDrawn();
    // The same step as Node::getCurrentPosition(true, speed), with the scale read once
    // per frame instead of once per node.
    const float scale = nodeDistanceScale();
    const size_t count = drawn.size();

    // Each range moves its own nodes and transforms, and only those: the transforms'
    // parents are seen to below, on this thread.
    struct RangeResult
    {
        osg::BoundingBox box;
        float reach = 0.0f;
        float step2 = 0.0f;
        bool boundsToCompute = false;
    };
    FrameWorkers &workers = FrameWorkers::getInstance();
    std::vector<RangeResult> results(workers.rangesFor(count));
    workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
        RangeResult &result = results[range];
        for (size_t i = begin; i < end; ++i) {
            // Nodes and transforms lie scattered in memory: ask for the next ones early.
            if (i + 8 < end) {
                drawn[i + 8].first->prefetchPositions();
                drawn[i + 8].second->prefetchFrameFields();
            }
            auto [node, transform] = drawn[i];
            osg::Vec3f current = node->getCurrentPosition(false, 1.0f);
            const osg::Vec3f goal = node->getTargetPosition() * scale;
            const float f = node->isUsingInterpolation() ? speed : 1.0f;
            const osg::Vec3f step = (goal - current) * f;
            result.step2 = std::max(result.step2, step.length2());
            current += step;
            node->setCurrentPosition(current);
            result.box.expandBy(current);
            // The transform's bound is the node's reach around the position.
            if (transform->place(osg::Vec3d(current))) {
                const osg::BoundingSphere &own = transform->getBound();
                if (own.valid())
                    result.reach = std::max(result.reach, own.radius());
            } else {
                result.boundsToCompute = true;
            }
        }
    });

    osg::BoundingBox box;
    float reach = 0.0f;
    float step2 = 0.0f;
    bool boundsToCompute = false;
    for (const RangeResult &result : results) {
        step2 = std::max(step2, result.step2);
        box.expandBy(result.box);
        reach = std::max(reach, result.reach);
        boundsToCompute = boundsToCompute || result.boundsToCompute;
    }
    // A bound that could not follow its transform (a new child, a first frame) is computed
    // here, where computing it may touch whatever the child shares with other nodes.
    largestStep = std::sqrt(step2);
    if (boundsToCompute)
        for (const auto &[node, transform] : drawn)
            if (!transform->isBoundComputed()) {
                transform->dirtyParentBounds();
                const osg::BoundingSphere &own = transform->getBound();
                if (own.valid())
                    reach = std::max(reach, own.radius());
            }
    if (subtreeWatch->computed) {
        for (const osg::ref_ptr<NodeSubtree> &subtree : subtrees)
            subtree->dirtyBound();
        subtreeWatch->computed = false;
    }
    // The nested groups are not bounded by culling: the top group gets the bound of this
    // frame here.
    osg::BoundingSphere bound;
    if (box.valid() && drawn.size() == static_cast<size_t>(autoTransforms.size()))
        bound.set(box.center(), box.radius() + reach);
    static_cast<NodeCullGroup *>(group.get())->setFrameBound(bound);
}

void NodeGroup::syncNodes()
{
    if (batchGroup.valid()) {
        bool same = static_cast<size_t>(index->size()) == batchedNodes.size();
        size_t i = 0;
        for (auto it = index->constBegin(); same && it != index->constEnd(); ++it)
            same = it.value().get() == batchedNodes[i++];
        if (!same)
            buildBatches();
        return;
    }
    // Merged walk over the two id-ordered maps; nothing is allocated while they agree.
    std::vector<qlonglong> gone;
    std::vector<Data::Node *> added;
    auto it = index->constBegin();
    auto transform = autoTransforms.constBegin();
    while (it != index->constEnd() || transform != autoTransforms.constEnd()) {
        if (transform == autoTransforms.constEnd()
            || (it != index->constEnd() && it.key() < transform.key())) {
            added.push_back(it.value().get());
            ++it;
        } else if (it == index->constEnd() || transform.key() < it.key()) {
            gone.push_back(transform.key());
            ++transform;
        } else {
            ++it;
            ++transform;
        }
    }
    if (gone.empty() && added.empty())
        return;
    for (qlonglong id : gone) {
        osg::ref_ptr<osg::AutoTransform> t = autoTransforms.take(id);
        // Taken out of whichever group holds it, nested ones too, so the departed node
        // is neither drawn nor kept alive by the scene.
        while (t->getNumParents() > 0)
            t->getParent(0)->removeChild(t.get());
    }
    const float scale = added.empty() ? 0.0f : nodeDistanceScale();
    for (Data::Node *node : added)
        if (node)
            group->addChild(createAutoTransform(node, scale));
    rebuildDrawn();
}

void NodeGroup::setSizeFactors(const QHash<const Data::Node *, float> &factors)
{
    sizeFactors = factors;
    if (batchGroup.valid()) {
        const auto &batches = batchGroup->getSquares();
        for (size_t b = 0; b < batches.size(); ++b) {
            const auto &nodes = batches[b]->getNodes();
            for (size_t i = 0; i < nodes.size(); ++i)
                batchFactors[b][i] = sizeFactors.value(nodes[i].get(), 1.0f);
        }
        return;
    }
    for (auto it = index->constBegin(); it != index->constEnd(); ++it) {
        const auto found = autoTransforms.constFind(it.key());
        if (found == autoTransforms.constEnd())
            continue;
        const double f = sizeFactors.value(it.value().get(), 1.0f);
        if (found.value()->getScale() != osg::Vec3d(f, f, f))
            found.value()->setScale(f);
    }
}

namespace {

// What a texture shows: its image file, else its image, else the texture itself; empty for
// none.
QString textureKey(const osg::Texture2D *texture)
{
    if (!texture)
        return QString();
    const osg::Image *image = texture->getImage();
    if (image && !image->getFileName().empty())
        return QStringLiteral("file:") + QString::fromStdString(image->getFileName());
    return QStringLiteral("object:")
           + QString::number(
               reinterpret_cast<quintptr>(image ? static_cast<const void *>(image) : texture));
}

} // namespace

void NodeGroup::buildBatches()
{
    // One batch per texture image (types differ in nothing else that a square's render state
    // holds), in the order the textures first appear among the nodes by id: squares of
    // different types then still cover each other back to front.
    std::vector<Data::Type *> firstTypes;
    QHash<QString, size_t> batchOf;
    QHash<const Data::Type *, size_t> batchOfType;
    std::vector<std::vector<osg::ref_ptr<Data::Node>>> members;
    batchedNodes.clear();
    batchedNodes.reserve(static_cast<size_t>(index->size()));
    typeTextures.clear();
    for (auto it = index->constBegin(); it != index->constEnd(); ++it) {
        Data::Node *node = it.value().get();
        batchedNodes.push_back(node);
        if (!node || !node->getType())
            continue;
        Data::Type *type = node->getType();
        auto batch = batchOfType.constFind(type);
        if (batch == batchOfType.constEnd()) {
            const osg::Texture2D *texture = type->getTexture().get();
            typeTextures.insert(type, texture);
            // Every type reads its own copy of a texture file: squares whose textures show
            // the same file are drawn together.
            const QString look = textureKey(texture);
            auto found = batchOf.constFind(look);
            if (found == batchOf.constEnd()) {
                found = batchOf.insert(look, firstTypes.size());
                firstTypes.push_back(type);
                members.emplace_back();
            }
            batch = batchOfType.insert(type, found.value());
        }
        members[batch.value()].push_back(it.value());
    }
    std::vector<osg::ref_ptr<NodeBatch>> batches;
    batchFactors.assign(firstTypes.size(), {});
    batchTypes.assign(firstTypes.size(), {});
    batchStateTypes = firstTypes;
    for (size_t b = 0; b < firstTypes.size(); ++b) {
        osg::ref_ptr<NodeBatch> batch = new NodeBatch(NodeBatch::Shape::Squares);
        batch->setSharedStateSet(firstTypes[b]->getStateSet().get());
        batchFactors[b].resize(members[b].size(), 1.0f);
        batchTypes[b].resize(members[b].size(), nullptr);
        for (size_t i = 0; i < members[b].size(); ++i) {
            batchFactors[b][i] = sizeFactors.value(members[b][i].get(), 1.0f);
            batchTypes[b][i] = members[b][i]->getType();
        }
        batch->setNodes(std::move(members[b]));
        batches.push_back(batch);
    }
    batchGroup->setSquares(std::move(batches));
    batchesStale = false;
}

namespace {

osg::Vec4ub toBytes(const osg::Vec4f &colour)
{
    const auto byte = [](float v) {
        return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    return osg::Vec4ub(byte(colour.r()), byte(colour.g()), byte(colour.b()), byte(colour.a()));
}

// The colour of a node's outline or marker drawable; fallback without one.
osg::Vec4ub colourOf(const osg::Geometry *geometry, const osg::Vec4f &fallback)
{
    const auto *colours =
        geometry ? dynamic_cast<const osg::Vec4Array *>(geometry->getColorArray()) : nullptr;
    return toBytes(colours && !colours->empty() ? colours->back() : fallback);
}

// Whether the node shows drawable (built and attached).
bool shows(const Data::Node *node, const osg::Drawable *drawable)
{
    return drawable && node->containsDrawable(drawable);
}

} // namespace

void NodeGroup::updateBatches(float speed, float scale)
{
    // A type that got another texture (settings read again) may belong to another batch.
    for (auto it = typeTextures.constBegin(); !batchesStale && it != typeTextures.constEnd(); ++it)
        batchesStale = it.key()->getTexture().get() != it.value();
    if (batchesStale || batchedNodes.size() != static_cast<size_t>(index->size()))
        buildBatches();

    // A square turned any way stays within its half side times the square root of two of
    // its centre; a marker reaches farther.
    constexpr float Diagonal = 1.41422f;
    constexpr float MarkerGrowth = 1.35f;
    struct RangeResult
    {
        osg::BoundingBox box;
        float reach = 0.0f;
        float step2 = 0.0f;
        bool typeChanged = false;
        std::vector<std::uint32_t> outlined;
        std::vector<std::uint32_t> marked;
        std::vector<std::uint32_t> labelled;
    };
    FrameWorkers &workers = FrameWorkers::getInstance();
    osg::BoundingBox box;
    float reach = 0.0f;
    float step2 = 0.0f;
    std::vector<osg::ref_ptr<Data::Node>> outlined;
    std::vector<osg::ref_ptr<Data::Node>> marked;
    std::vector<NodeBatchGroup::Labelled> labelled;
    std::vector<float> outlinedFactors;
    std::vector<float> markedFactors;
    const auto &batches = batchGroup->getSquares();
    for (size_t b = 0; b < batches.size(); ++b) {
        NodeBatch *batch = batches[b].get();
        const std::vector<osg::ref_ptr<Data::Node>> &nodes = batch->getNodes();
        const std::vector<float> &factors = batchFactors[b];
        const std::vector<const Data::Type *> &types = batchTypes[b];
        // The type's render state is made anew when the settings are read again.
        batch->setSharedStateSet(batchStateTypes[b]->getStateSet().get());
        const size_t count = nodes.size();
        std::vector<RangeResult> results(workers.rangesFor(count));
        workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
            RangeResult &result = results[range];
            for (size_t i = begin; i < end; ++i) {
                if (i + 8 < end)
                    nodes[i + 8]->prefetchPositions();
                Data::Node *node = nodes[i].get();
                osg::Vec3f current = node->getCurrentPosition(false, 1.0f);
                const osg::Vec3f goal = node->getTargetPosition() * scale;
                const float f = node->isUsingInterpolation() ? speed : 1.0f;
                const osg::Vec3f step = (goal - current) * f;
                result.step2 = std::max(result.step2, step.length2());
                current += step;
                node->setCurrentPosition(current);
                result.box.expandBy(current);
                NodeBatch::Slot &slot = batch->slot(i);
                slot.centre = current;
                if (node->getType() != types[i])
                    result.typeChanged = true;
                // Hidden nodes (and all they show) are not drawn.
                if (node->getNodeMask() == 0) {
                    slot.halfSide = 0.0f;
                    continue;
                }
                const float half = node->getType()->getScale() * factors[i];
                slot.halfSide = half;
                slot.colour = toBytes(node->getShownColor());
                result.reach = std::max(result.reach, half * Diagonal * MarkerGrowth);
                if (shows(node, node->getSquarePointer()))
                    result.outlined.push_back(std::uint32_t(i));
                if (shows(node, node->getSelectionMarkerPointer()))
                    result.marked.push_back(std::uint32_t(i));
                if (shows(node, node->getLabelPointer()))
                    result.labelled.push_back(std::uint32_t(i));
            }
        });
        for (const RangeResult &result : results) {
            box.expandBy(result.box);
            reach = std::max(reach, result.reach);
            step2 = std::max(step2, result.step2);
            batchesStale = batchesStale || result.typeChanged;
            for (std::uint32_t i : result.outlined) {
                outlined.push_back(nodes[i]);
                outlinedFactors.push_back(factors[i]);
            }
            for (std::uint32_t i : result.marked) {
                marked.push_back(nodes[i]);
                markedFactors.push_back(factors[i]);
            }
            for (std::uint32_t i : result.labelled)
                labelled.push_back({nodes[i].get(), batch->slot(i).centre, factors[i]});
        }
    }
    largestStep = std::sqrt(step2);
    osg::BoundingBox reachBox;
    if (box.valid()) {
        const osg::Vec3f r(reach, reach, reach);
        reachBox.set(box._min - r, box._max + r);
    }
    // While the nodes or the view move, a graph larger than the budget draws every k-th
    // square only (the view moving is seen by the cull).
    const qlonglong budget = std::max<qlonglong>(
        0, appConf->getValue(QStringLiteral("Viewer.Display.MovingNodeBudget")).toLongLong());
    const size_t stride = budget > 0 && batchedNodes.size() > size_t(budget)
                              ? (batchedNodes.size() + size_t(budget) - 1) / size_t(budget)
                              : 1;
    const qlonglong drawPart = std::max<qlonglong>(
        0, appConf->getValue(QStringLiteral("Viewer.Display.BatchedDrawPart")).toLongLong());
    for (const osg::ref_ptr<NodeBatch> &batch : batches) {
        batch->setFrameBox(reachBox);
        // Below a hundredth of a unit a step is not seen (as GraphScene::update counts it).
        batch->setMoving(stride, largestStep > 0.01f);
        batch->setDrawPart(size_t(drawPart));
    }

    // The few outlined and marked nodes: their batches follow the nodes' own drawables.
    const auto fill = [&](NodeBatch *marks, std::vector<osg::ref_ptr<Data::Node>> &shown,
                          const std::vector<float> &factors, bool outline) {
        if (marks->getNodes() != shown)
            marks->setNodes(shown);
        for (size_t i = 0; i < shown.size(); ++i) {
            Data::Node *node = shown[i].get();
            NodeBatch::Slot &slot = marks->slot(i);
            slot.centre = node->getCurrentPosition(false, 1.0f);
            slot.halfSide = node->getType()->getScale() * factors[i];
            slot.colour = outline
                              ? colourOf(node->getSquarePointer(), osg::Vec4f(1, 0, 0, 0.5f))
                              : colourOf(node->getSelectionMarkerPointer(), osg::Vec4f(1, 1, 1, 1));
        }
        marks->setFrameBox(shown.empty() ? osg::BoundingBox() : reachBox);
    };
    fill(batchGroup->getOutlines(), outlined, outlinedFactors, true);
    fill(batchGroup->getMarkers(), marked, markedFactors, false);
    batchGroup->setLabelled(labelled);
}

bool NodeGroup::isThinned() const
{
    if (!batchGroup.valid())
        return false;
    for (const osg::ref_ptr<NodeBatch> &batch : batchGroup->getSquares())
        if (batch->isThinned())
            return true;
    return false;
}

void NodeGroup::syncTargetPositions()
{
    const float scale = nodeDistanceScale();
    if (scale == 0.0f)
        return;
    for (auto it = index->constBegin(); it != index->constEnd(); ++it) {
        Data::Node *node = it.value().get();
        const osg::Vec3f p = node->getCurrentPosition(false, 1.0f);
        node->setTargetPosition(osg::Vec3f(p.x() / scale, p.y() / scale, p.z() / scale));
    }
}

} // namespace Vwr
