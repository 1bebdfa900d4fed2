/*
 * Ties the gate's closing to a scope that spans the whole traversal below the node.
 */
#include "viewer/FrameGateCallback.h"

#include "layout/FrameGate.h"

#include <osg/Node>
#include <osg/NodeVisitor>

namespace Vwr {

void FrameGateCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    const Layout::FrameGate::Closed closed;
    traverse(node, visitor);
}

} // namespace Vwr
