#include "viewer/NodeCullGroup.h"

#include "data/Node.h"

#include <osg/BoundingBox>
#include <osg/Geode>
#include <osgUtil/CullVisitor>

#include <cmath>
#include <utility>

namespace Vwr {


NodeCullGroup::NodeCullGroup(osg::ref_ptr<ScreenRotation> screenRotation)
    : screen(screenRotation)
{
}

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

osg::RefMatrix *NodeCullGroup::modelViewOf(const ScreenAutoTransform *transform)
{
    if (!transform->isRotationAndPosition())
        return nextMatrix(transform->localMatrix(rotation) * modelView);
    // (rotation, then translation by p) times the model view: the rotated model view
    // with p carried through it as the translation.
    osg::RefMatrix *matrix = nextMatrix(turnedModelView);
    const osg::Vec3d &p = transform->getPosition();
    for (int j = 0; j < 4; ++j)
        (*matrix)(3, j) = p.x() * modelView(0, j) + p.y() * modelView(1, j)
                          + p.z() * modelView(2, j) + modelView(3, j);
    return matrix;
}

bool NodeCullGroup::cullSquare(osgUtil::CullVisitor *cv, ScreenAutoTransform *transform)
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
    osg::RefMatrix *matrix = modelViewOf(transform);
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
    modelView = *cv->getModelViewMatrix();
    rotation = screen->forModelView(modelView);
    turnedModelView.makeRotate(rotation);
    turnedModelView.postMult(modelView);
    matrices = &matrixPools[matrices == &matrixPools[0] ? 1 : 0];
    usedMatrices = 0;

    const size_t count = transforms.size();
    for (size_t i = 0; i < count; ++i) {
        // The transforms and their nodes lie scattered in memory: ask for them early, one
        // link of the chain at a time.
        if (i + 16 < count)
            transforms[i + 16]->prefetchFrameFields();
        if (i + 10 < count)
            transforms[i + 10]->prefetchChildList();
        if (i + 5 < count && carriedNodes[i + 5])
            carriedNodes[i + 5]->prefetchCullFields();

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
        if (cullSquare(cv, transform))
            continue;
        cv->pushCurrentMask();
        osg::StateSet *stateSet = transform->getStateSet();
        if (stateSet)
            cv->pushStateSet(stateSet);
        transform->localMatrix(rotation);
        cv->pushModelViewMatrix(modelViewOf(transform), transform->getReferenceFrame());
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
