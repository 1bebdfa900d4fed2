#include "viewer/ScreenAutoTransform.h"

#include <osg/CullStack>
#include <osg/NodeVisitor>

#include <algorithm>
#include <cmath>

namespace Vwr {

ScreenAutoTransform::ScreenAutoTransform(osg::ref_ptr<ScreenRotation> screenRotation)
    : screen(screenRotation.valid() ? screenRotation
                                    : osg::ref_ptr<ScreenRotation>(new ScreenRotation))
{
    setAutoRotateMode(ROTATE_TO_SCREEN);
}

const osg::Quat &ScreenAutoTransform::rotationFor(osg::NodeVisitor *nv) const
{
    const osg::CullStack *cs = nv ? nv->asCullStack() : nullptr;
    if (cs && cs->getModelViewMatrix())
        return screen->forModelView(*cs->getModelViewMatrix());
    // Intersections and bounds use the rotation of the last cull, as osg::AutoTransform does.
    return screen->current();
}

osg::Matrixd ScreenAutoTransform::localMatrix(const osg::Quat &rotation) const
{
    _rotation = rotation;
    osg::Matrixd matrix;
    matrix.makeRotate(rotation);
    matrix.postMultTranslate(_position);
    matrix.preMultScale(_scale);
    matrix.preMultTranslate(-_pivotPoint);
    return matrix;
}

bool ScreenAutoTransform::computeLocalToWorldMatrix(osg::Matrix &matrix, osg::NodeVisitor *nv) const
{
    if (!usesSharedRotation())
        return osg::AutoTransform::computeLocalToWorldMatrix(matrix, nv);
    const osg::Matrixd local = localMatrix(rotationFor(nv));
    if (_referenceFrame == RELATIVE_RF)
        matrix.preMult(local);
    else
        matrix = local;
    return true;
}

bool ScreenAutoTransform::computeWorldToLocalMatrix(osg::Matrix &matrix, osg::NodeVisitor *nv) const
{
    if (!usesSharedRotation())
        return osg::AutoTransform::computeWorldToLocalMatrix(matrix, nv);
    const osg::Matrixd inverse = osg::Matrixd::inverse(localMatrix(rotationFor(nv)));
    if (_referenceFrame == RELATIVE_RF)
        matrix.postMult(inverse);
    else
        matrix = inverse;
    return true;
}

void ScreenAutoTransform::moveTo(const osg::Vec3d &position)
{
    if (place(position)) {
        dirtyParentBounds();
        return;
    }
    // place cleared the flag dirtyBound looks at: set it back so the parents hear of it.
    _boundingSphereComputed = true;
    dirtyBound();
}

bool ScreenAutoTransform::place(const osg::Vec3d &position)
{
    _position = position;
    // Exactly what computeBound would give now: the child is unchanged (a changed child
    // would have dirtied this bound already), only the centre follows the position.
    if (_boundingSphereComputed && !_computeBoundCallback.valid() && !_initialBound.valid()
        && usesSharedRotation() && _referenceFrame == RELATIVE_RF && _boundingSphere.valid()) {
        _boundingSphere.center() = osg::Vec3f(position);
        return true;
    }
    _boundingSphereComputed = false;
    return false;
}

osg::BoundingSphere ScreenAutoTransform::computeBound() const
{
    if (!usesSharedRotation() || _referenceFrame != RELATIVE_RF)
        return osg::AutoTransform::computeBound();
    const osg::BoundingSphere child = osg::Group::computeBound();
    if (!child.valid())
        return child;
    // Any rotation keeps the child's sphere within this distance of the position.
    const double reach = (osg::Vec3d(child.center()) - _pivotPoint).length() + child.radius();
    const double scale =
        std::max({std::abs(_scale.x()), std::abs(_scale.y()), std::abs(_scale.z())});
    return osg::BoundingSphere(osg::Vec3f(_position), float(reach * scale));
}

} // namespace Vwr
