#pragma once

#include "viewer/ScreenRotation.h"

#include <osg/AutoTransform>
#include <osg/BoundingSphere>
#include <osg/Matrix>
#include <osg/ref_ptr>

namespace Vwr {

// An osg::AutoTransform turned to the screen whose rotation comes from a ScreenRotation
// shared by all transforms of a node group. Its bound is the child's bound around the
// position whatever the rotation, so turning the camera never dirties it and computing it
// needs no matrix. Other rotate modes and auto-scaling behave as in osg::AutoTransform.
class ScreenAutoTransform : public osg::AutoTransform
{
public:
    explicit ScreenAutoTransform(osg::ref_ptr<ScreenRotation> screenRotation);

    bool computeLocalToWorldMatrix(osg::Matrix &matrix, osg::NodeVisitor *nv) const override;
    bool computeWorldToLocalMatrix(osg::Matrix &matrix, osg::NodeVisitor *nv) const override;
    osg::BoundingSphere computeBound() const override;

    // setPosition for the frame loop: the bound moves along with the position instead of
    // being computed again from the child (the rotation never changes it); the parents'
    // bounds are dirtied as usual.
    void moveTo(const osg::Vec3d &position);
    // moveTo for passes that move many transforms on several threads at once: the parents'
    // bounds are left as they are (the caller sees to them, see NodeSubtree). False when the
    // bound could not follow and has to be computed again on the calling thread.
    bool place(const osg::Vec3d &position);
    bool isBoundComputed() const { return _boundingSphereComputed; }
    // What place left out: every parent's bound is dirtied (with theirs in turn).
    void dirtyParentBounds()
    {
        for (osg::Group *parent : _parents)
            parent->dirtyBound();
    }

    // Hints for loops over many transforms: ask the memory system early for the fields
    // the frame loop and culling read, and (once those are in) for the list of children.
    void prefetchFrameFields() const
    {
        __builtin_prefetch(&_initialBound);
        __builtin_prefetch(&_boundingSphere);
        __builtin_prefetch(&_cullCallback);
        __builtin_prefetch(&_children);
        __builtin_prefetch(&_position);
        __builtin_prefetch(&_autoRotateMode);
        __builtin_prefetch(&_scale);
    }
    void prefetchChildList() const
    {
        if (!_children.empty())
            __builtin_prefetch(_children.data());
    }

    // True without scale and pivot: the local matrix is the rotation and the position.
    bool isRotationAndPosition() const
    {
        return _scale == osg::Vec3d(1.0, 1.0, 1.0) && _pivotPoint == osg::Vec3d();
    }

    // True when the shared rotation applies (ROTATE_TO_SCREEN without auto-scaling).
    bool usesSharedRotation() const
    {
        return _autoRotateMode == ROTATE_TO_SCREEN && !_autoScaleToScreen;
    }
    // The local matrix for the given rotation (the one osg::AutoTransform builds); also
    // remembered as the transform's rotation.
    osg::Matrixd localMatrix(const osg::Quat &rotation) const;

protected:
    ~ScreenAutoTransform() override = default;

private:
    const osg::Quat &rotationFor(osg::NodeVisitor *nv) const;

    osg::ref_ptr<ScreenRotation> screen;
};

} // namespace Vwr
