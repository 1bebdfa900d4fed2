#include "viewer/NodeCullGroup.h"

#include "data/Node.h"
#include "viewer/DepthSortCallback.h"
#include "viewer/FrameWorkers.h"

#include <osg/BoundingBox>
#include <osg/Geode>
#include <osgUtil/CullVisitor>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace Vwr {

NodeCullGroup::NodeCullGroup(osg::ref_ptr<ScreenRotation> screenRotation)
    : screen(screenRotation)
    , depthSort(new DepthSortCallback)
{}

void NodeCullGroup::setTransforms(std::vector<osg::ref_ptr<ScreenAutoTransform>> all,
                                  std::vector<const Data::Node *> carried)
{
    transforms = std::move(all);
    carriedNodes = std::move(carried);
    carriedNodes.resize(transforms.size(), nullptr);
    frameBound.init();
    dirtyBound();
}

void NodeCullGroup::setFrameBound(const osg::BoundingSphere &bound)
{
    frameBound = bound;
    dirtyBound();
}

osg::RefMatrix *NodeCullGroup::nextMatrix(const osg::Matrix &value)
{
    std::vector<osg::ref_ptr<osg::RefMatrix>> &pool = *matrices;
    if (usedMatrices == pool.size())
        pool.emplace_back(new osg::RefMatrix(value));
    else if (pool[usedMatrices]->referenceCount() > 1)
        pool[usedMatrices] = new osg::RefMatrix(value);
    else
        pool[usedMatrices]->set(value);
    return pool[usedMatrices++].get();
}

void NodeCullGroup::modelViewOf(const ScreenAutoTransform *transform, osg::Matrixd &out) const
{
    if (!transform->isRotationAndPosition()) {
        out = transform->localMatrix(rotation) * modelView;
        return;
    }
    // (rotation, then translation by p) times the model view: the rotated model view
    // with p carried through it as the translation.
    out = turnedModelView;
    const osg::Vec3d &p = transform->getPosition();
    for (int j = 0; j < 4; ++j)
        out(3, j) = p.x() * modelView(0, j) + p.y() * modelView(1, j) + p.z() * modelView(2, j)
                    + modelView(3, j);
}

double NodeCullGroup::depthOf(const osg::BoundingBox &box, const osg::Matrixd &m)
{
    // The depth the cull visitor sorts transparent drawables by.
    if (!box.valid())
        return 0.0;
    const osg::Vec3 centre = box.center();
    return -(centre.x() * m(0, 2) + centre.y() * m(1, 2) + centre.z() * m(2, 2) + m(3, 2));
}

osg::Drawable *NodeCullGroup::squareOf(const ScreenAutoTransform *transform, osg::Geode *&geode)
{
    if (transform->getNumChildren() != 1 || transform->getStateSet())
        return nullptr;
    geode = const_cast<osg::Node *>(transform->getChild(0))->asGeode();
    if (!geode || geode->getNumDrawables() != 1 || geode->getStateSet() || geode->getCullCallback()
        || !geode->isCullingActive())
        return nullptr;
    osg::Drawable *drawable = geode->getDrawable(0);
    if (!drawable || drawable->getCullCallback() || !drawable->isCullingActive())
        return nullptr;
    return drawable;
}

bool NodeCullGroup::cullSquare(osgUtil::CullVisitor *cv, ScreenAutoTransform *transform)
{
    osg::Geode *geode = nullptr;
    osg::Drawable *drawable = squareOf(transform, geode);
    if (!drawable)
        return false;
    if (!cv->validNodeMask(*geode) || !cv->validNodeMask(*drawable))
        return true;
    osg::RefMatrix *matrix = nextMatrix(osg::Matrix());
    modelViewOf(transform, *matrix);
    const osg::BoundingBox &box = drawable->getBoundingBox();
    if (cv->getComputeNearFarMode() != osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR && box.valid()
        && !cv->updateCalculatedNearFar(*matrix, *drawable, false))
        return true;
    const double depth = depthOf(box, *matrix);
    if (std::isnan(depth))
        return true;
    osg::StateSet *stateSet = drawable->getStateSet();
    if (stateSet)
        cv->pushStateSet(stateSet);
    cv->addDrawableAndDepth(drawable, matrix, float(depth));
    if (stateSet)
        cv->popStateSet();
    return true;
}

void NodeCullGroup::prepareEntries(osgUtil::CullVisitor *cv, size_t begin, size_t end,
                                   double &nearest, double &farthest)
{
    // Testing a bound against the frustum keeps notes in the culling set: each range
    // tests against its own copy.
    osg::CullingSet culling = cv->getCurrentCullingSet();
    for (size_t i = begin; i < end; ++i) {
        // The transforms and their nodes lie scattered in memory: ask for them early, one
        // link of the chain at a time.
        if (i + 16 < end)
            transforms[i + 16]->prefetchFrameFields();
        if (i + 10 < end)
            transforms[i + 10]->prefetchChildList();
        if (i + 5 < end && carriedNodes[i + 5])
            carriedNodes[i + 5]->prefetchCullFields();

        Entry &entry = entries[i];
        entry = Entry{nullptr, nullptr, nullptr, 0.0f, Entry::Skip};
        ScreenAutoTransform *transform = transforms[i].get();
        if (transform->getNumParents() == 0 || !cv->validNodeMask(*transform))
            continue;
        // A bound still to be computed may touch what the node shares with others; a
        // callback may do anything: both on the calling thread, in order.
        osg::Geode *geode = nullptr;
        osg::Drawable *drawable = nullptr;
        if (nearFarFromPrimitives || transform->getCullCallback()
            || !transform->usesSharedRotation() || !transform->isBoundComputed()
            || !(drawable = squareOf(transform, geode))) {
            entry.kind = Entry::General;
            continue;
        }
        if (transform->isCullingActive() && culling.isCulled(transform->getBound()))
            continue;
        if (!cv->validNodeMask(*geode) || !cv->validNodeMask(*drawable))
            continue;
        osg::ref_ptr<osg::RefMatrix> &slot = squareMatrices[i];
        // A matrix a render leaf still holds is replaced, not changed.
        if (!slot.valid() || slot->referenceCount() > 1)
            slot = new osg::RefMatrix;
        modelViewOf(transform, *slot);
        const osg::Matrixd &m = *slot;
        const osg::BoundingBox &box = drawable->getBoundingBox();
        if (nearFarFromBounds && box.valid()) {
            // The view depths of the box's corners, as the cull visitor measures them.
            double low = DBL_MAX;
            double high = -DBL_MAX;
            for (unsigned int c = 0; c < 8; ++c) {
                const osg::Vec3 v = box.corner(c);
                const double d = -(v.x() * m(0, 2) + v.y() * m(1, 2) + v.z() * m(2, 2) + m(3, 2));
                low = std::min(low, d);
                high = std::max(high, d);
            }
            // Wholly behind the eye.
            if (high < 0.0)
                continue;
            nearest = std::min(nearest, low);
            farthest = std::max(farthest, high);
        }
        const double depth = depthOf(box, m);
        if (std::isnan(depth))
            continue;
        entry = Entry{drawable, drawable->getStateSet(), slot.get(), float(depth), Entry::Square};
    }
}

void NodeCullGroup::cullInOrder(osgUtil::CullVisitor *cv, osg::NodeVisitor &nv,
                                ScreenAutoTransform *transform)
{
    if (transform->getCullCallback() || !transform->usesSharedRotation()) {
        transform->accept(nv);
        return;
    }
    // What osgUtil::CullVisitor::apply(osg::Transform &) does, without its per-node
    // decomposition of the model-view matrix.
    if (cv->isCulled(*transform))
        return;
    if (cullSquare(cv, transform))
        return;
    cv->pushCurrentMask();
    osg::StateSet *stateSet = transform->getStateSet();
    if (stateSet)
        cv->pushStateSet(stateSet);
    osg::RefMatrix *matrix = nextMatrix(osg::Matrix());
    modelViewOf(transform, *matrix);
    cv->pushModelViewMatrix(matrix, transform->getReferenceFrame());
    for (unsigned int c = 0; c < transform->getNumChildren(); ++c)
        transform->getChild(c)->accept(nv);
    cv->popModelViewMatrix();
    if (stateSet)
        cv->popStateSet();
    cv->popCurrentMask();
}

void NodeCullGroup::traverse(osg::NodeVisitor &nv)
{
    osgUtil::CullVisitor *cv = nv.asCullVisitor();
    if (!cv || !cv->getModelViewMatrix() || !screen.valid()) {
        osg::Group::traverse(nv);
        return;
    }
    // The nested groups add nothing to the model-view matrix: every transform is culled
    // under this one, and so shares its rotation.
    modelView = *cv->getModelViewMatrix();
    rotation = screen->forModelView(modelView);
    turnedModelView.makeRotate(rotation);
    turnedModelView.postMult(modelView);
    matrices = &matrixPools[matrices == &matrixPools[0] ? 1 : 0];
    usedMatrices = 0;
    const osg::CullSettings::ComputeNearFarMode mode = cv->getComputeNearFarMode();
    nearFarFromBounds = mode == osg::CullSettings::COMPUTE_NEAR_FAR_USING_BOUNDING_VOLUMES;
    nearFarFromPrimitives =
        mode != osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR && !nearFarFromBounds;

    const size_t count = transforms.size();
    entries.resize(count);
    squareMatrices.resize(count);
    FrameWorkers &workers = FrameWorkers::getInstance();
    std::vector<std::pair<double, double>> depthRanges(workers.rangesFor(count),
                                                       {DBL_MAX, -DBL_MAX});
    workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
        prepareEntries(cv, begin, end, depthRanges[range].first, depthRanges[range].second);
    });
    for (const auto &[nearest, farthest] : depthRanges) {
        if (nearest <= farthest && nearest < cv->getCalculatedNearPlane())
            cv->setCalculatedNearPlane(nearest);
        if (nearest <= farthest && farthest > cv->getCalculatedFarPlane())
            cv->setCalculatedFarPlane(farthest);
    }

    // Squares one after another mostly share their type's state: it is pushed once for a
    // run of them rather than once per square.
    osg::StateSet *pushed = nullptr;
    osgUtil::RenderBin *sortedBin = nullptr;
    for (size_t i = 0; i < count; ++i) {
        if (i + 8 < count && entries[i + 8].kind == Entry::Square) {
            __builtin_prefetch(entries[i + 8].drawable);
            __builtin_prefetch(entries[i + 8].matrix);
        }
        const Entry &entry = entries[i];
        if (entry.kind == Entry::Skip)
            continue;
        if (entry.kind == Entry::General) {
            if (pushed)
                cv->popStateSet();
            pushed = nullptr;
            cullInOrder(cv, nv, transforms[i].get());
            continue;
        }
        if (entry.stateSet != pushed || !sortedBin) {
            if (pushed)
                cv->popStateSet();
            pushed = entry.stateSet;
            if (pushed)
                cv->pushStateSet(pushed);
            // A bin sorted back to front gets the radix sort: it may hold a leaf per node.
            osgUtil::RenderBin *bin = cv->getCurrentRenderBin();
            if (bin && bin != sortedBin) {
                sortedBin = bin;
                if (bin->getSortMode() == osgUtil::RenderBin::SORT_BACK_TO_FRONT
                    && !bin->getSortCallback())
                    bin->setSortCallback(depthSort.get());
            }
        }
        cv->addDrawableAndDepth(entry.drawable, entry.matrix, entry.depth);
    }
    if (pushed)
        cv->popStateSet();
}

osg::BoundingSphere NodeCullGroup::computeBound() const
{
    if (transforms.empty())
        return osg::Group::computeBound();
    if (frameBound.valid())
        return frameBound;
    // Two passes as in osg::Group: the box of the centres, then the radius around its centre.
    osg::BoundingBox box;
    for (const osg::ref_ptr<ScreenAutoTransform> &transform : transforms)
        if (transform->getNumParents() > 0 && transform->getBound().valid())
            box.expandBy(transform->getBound().center());
    if (!box.valid())
        return osg::BoundingSphere();
    osg::BoundingSphere sphere(box.center(), 0.0f);
    for (const osg::ref_ptr<ScreenAutoTransform> &transform : transforms)
        if (transform->getNumParents() > 0 && transform->getBound().valid())
            sphere.expandRadiusBy(transform->getBound());
    return sphere;
}

} // namespace Vwr
