#pragma once

#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/Referenced>

namespace Vwr {

// The rotation that turns a child of an osg::AutoTransform in ROTATE_TO_SCREEN mode to the
// screen, worked out once per model-view matrix instead of once per transform: every node
// of a group sits under the same model-view matrix, and decomposing it per node was the
// dearest part of culling a large graph. Shared by the transforms of one node group.
class ScreenRotation : public osg::Referenced
{
public:
    // The rotation for children culled under modelView (the matrix above the transform).
    // Decomposes only when modelView differs from the one asked about last.
    const osg::Quat &forModelView(const osg::Matrixd &modelView);
    // The rotation of the last cull; identity before the first one.
    const osg::Quat &current() const { return rotation; }

protected:
    ~ScreenRotation() override = default;

private:
    osg::Matrixd lastModelView;
    osg::Quat rotation;
    bool known = false;
};

} // namespace Vwr
