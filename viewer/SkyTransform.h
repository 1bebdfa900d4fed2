#pragma once

#include <osg/Transform>

namespace Vwr {

// Keeps its children centred on the eye while they are culled and drawn, so a unit sphere
// below it surrounds the camera wherever it goes. Every other traversal (bounds,
// intersections) sees the identity.
class SkyTransform : public osg::Transform
{
public:
    // Translates by the cull visitor's local eye point; true in every case.
    bool computeLocalToWorldMatrix(osg::Matrix &matrix, osg::NodeVisitor *nv) const override;

    // The inverse translation of computeLocalToWorldMatrix; true in every case.
    bool computeWorldToLocalMatrix(osg::Matrix &matrix, osg::NodeVisitor *nv) const override;

protected:
    ~SkyTransform() override = default;
};

} // namespace Vwr
