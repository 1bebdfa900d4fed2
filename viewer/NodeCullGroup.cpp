#include "viewer/NodeCullGroup.h"

#include <osg/BoundingBox>
#include <osgUtil/CullVisitor>

#include <utility>

namespace Vwr {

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
    if (used == matrices.size())
        matrices.emplace_back(new osg::RefMatrix(value));
    else if (matrices[used]->referenceCount() > 1)
        matrices[used] = new osg::RefMatrix(value);
    else
        matrices[used]->set(value);
    return matrices[used++].get();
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
    const size_t count = transforms.size();
    for (size_t i = 0; i < count; ++i) {
        // The transforms lie scattered in memory: ask for the next ones early.
        if (i + 8 < count)
            __builtin_prefetch(transforms[i + 8].get());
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
