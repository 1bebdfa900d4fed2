#include "viewer/NodeCullGroup.h"

#include <osg/BoundingBox>
#include <osg/Geode>
#include <osgUtil/CullVisitor>

#include <cmath>
#include <utility>

namespace Vwr {

namespace {

void prefetchObject(const void *object, size_t size)
{
    const char *bytes = static_cast<const char *>(object);
    for (size_t offset = 0; offset < size; offset += 64)
        __builtin_prefetch(bytes + offset);
}

} // namespace

NodeCullGroup::NodeCullGroup(osg::ref_ptr<ScreenRotation> screenRotation)
    : screen(screenRotation)
{
}

void NodeCullGroup::setTransforms(std::vector<osg::ref_ptr<ScreenAutoTransform>> all)
{
    transforms = std::move(all);
    frameBound.init();
    dirtyBound();
}

void NodeCullGroup::setFrameBound(const osg::BoundingSphere &bound)
{
    frameBound = bound;
    dirtyBound();
}

osg::RefMatrix *NodeCullGroup::nextMatrix(const osg::Matrix &value, size_t &used)
{
    std::vector<osg::ref_ptr<osg::RefMatrix>> &pool = *matrices;
    if (used == pool.size())
        pool.emplace_back(new osg::RefMatrix(value));
    else if (pool[used]->referenceCount() > 1)
        pool[used] = new osg::RefMatrix(value);
    else
        pool[used]->set(value);
    return pool[used++].get();
}

bool NodeCullGroup::cullSquare(osgUtil::CullVisitor *cv, ScreenAutoTransform *transform,
                               const osg::Matrixd &modelView, const osg::Quat &rotation,
                               size_t &used)
{
    if (transform->getNumChildren() != 1 || transform->getStateSet())
        return false;
    osg::Geode *geode = transform->getChild(0)->asGeode();
    if (!geode || geode->getNumDrawables() != 1 || geode->getStateSet()
        || geode->getCullCallback() || !geode->isCullingActive())
        return false;
    osg::Drawable *drawable = geode->getDrawable(0);
    if (!drawable || drawable->getCullCallback() || !drawable->isCullingActive())
        return false;
    // The transform's bound, tested above in this group's frame, holds the geode and its
    // drawable however the square is turned: their own tests could only pass.
    if (!cv->validNodeMask(*geode) || !cv->validNodeMask(*drawable))
        return true;
    osg::RefMatrix *matrix = nextMatrix(transform->localMatrix(rotation) * modelView, used);
    const osg::BoundingBox &box = drawable->getBoundingBox();
    if (cv->getComputeNearFarMode() != osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR && box.valid()
        && !cv->updateCalculatedNearFar(*matrix, *drawable, false))
        return true;
    // The depth the cull visitor sorts transparent drawables by.
    const osg::Vec3 centre = box.center();
    const osg::Matrixd &m = *matrix;
    const double depth = box.valid() ? -(centre.x() * m(0, 2) + centre.y() * m(1, 2)
                                         + centre.z() * m(2, 2) + m(3, 2))
                                     : 0.0;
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

void NodeCullGroup::traverse(osg::NodeVisitor &nv)
{
    osgUtil::CullVisitor *cv = nv.asCullVisitor();
    if (!cv || !cv->getModelViewMatrix() || !screen.valid()) {
        osg::Group::traverse(nv);
        return;
    }
    // The nested groups add nothing to the model-view matrix: every transform is culled
    // under this one, and so shares its rotation.
    const osg::Matrixd modelView = *cv->getModelViewMatrix();
    const osg::Quat &rotation = screen->forModelView(modelView);
    size_t used = 0;
    matrices = &matrixPools[matrices == &matrixPools[0] ? 1 : 0];
    const size_t count = transforms.size();
    for (size_t i = 0; i < count; ++i) {
        // The transforms and their nodes lie scattered in memory: ask for them early, one
        // link of the chain at a time.
        if (i + 16 < count)
            prefetchObject(transforms[i + 16].get(), 192);
        if (i + 8 < count)
            transforms[i + 8]->prefetchChildList();
        if (i + 4 < count && transforms[i + 4]->getNumChildren() > 0)
            prefetchObject(transforms[i + 4]->getChild(0), 192);
        ScreenAutoTransform *transform = transforms[i].get();
        if (transform->getNumParents() == 0 || !cv->validNodeMask(*transform))
            continue;
        if (transform->getCullCallback() || !transform->usesSharedRotation()) {
            transform->accept(nv);
            continue;
        }
        // What osgUtil::CullVisitor::apply(osg::Transform &) does, without its per-node
        // decomposition of the model-view matrix.
        if (cv->isCulled(*transform))
            continue;
        if (cullSquare(cv, transform, modelView, rotation, used))
            continue;
        cv->pushCurrentMask();
        osg::StateSet *stateSet = transform->getStateSet();
        if (stateSet)
            cv->pushStateSet(stateSet);
        osg::RefMatrix *matrix = nextMatrix(transform->localMatrix(rotation) * modelView, used);
        cv->pushModelViewMatrix(matrix, transform->getReferenceFrame());
        for (unsigned int c = 0; c < transform->getNumChildren(); ++c)
            transform->getChild(c)->accept(nv);
        cv->popModelViewMatrix();
        if (stateSet)
            cv->popStateSet();
        cv->popCurrentMask();
    }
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
