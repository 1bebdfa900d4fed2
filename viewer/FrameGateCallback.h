#pragma once

#include <osg/NodeCallback>

namespace Vwr {

// A cull callback that keeps the layout's frame gate (Layout::FrameGate) closed while the
// cull traversal runs through the node it sits on: the layout's threads then leave every
// core to the cull's workers.
class FrameGateCallback : public osg::NodeCallback
{
public:
    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

protected:
    ~FrameGateCallback() override = default;
};

} // namespace Vwr
