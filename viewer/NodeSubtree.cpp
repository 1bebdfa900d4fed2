/*
 * Raises the shared flag when a subtree's bound is computed, then computes it as usual.
 */
#include "viewer/NodeSubtree.h"

namespace Vwr {

NodeSubtree::NodeSubtree(osg::ref_ptr<Watch> boundWatch)
    : watch(boundWatch)
{}

osg::BoundingSphere NodeSubtree::computeBound() const
{
    if (watch.valid())
        watch->computed = true;
    return osg::Group::computeBound();
}

} // namespace Vwr
