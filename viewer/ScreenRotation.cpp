/*
 * Inverts the rotation part of a model-view matrix and keeps it for repeated calls.
 */
#include "viewer/ScreenRotation.h"

#include <osg/Vec3d>

namespace Vwr {

const osg::Quat &ScreenRotation::forModelView(const osg::Matrixd &modelView)
{
    // The comparison is exact, so a change of translation alone decomposes again.
    if (known && modelView == lastModelView)
        return rotation;
    // The same decomposition osg::AutoTransform makes for ROTATE_TO_SCREEN.
    osg::Vec3d translation;
    osg::Vec3d scale;
    osg::Quat scaleOrientation;
    osg::Quat viewRotation;
    modelView.decompose(translation, viewRotation, scale, scaleOrientation);
    rotation = viewRotation.inverse();
    lastModelView = modelView;
    known = true;
    // Refers to the member, so a later call with another matrix changes what earlier callers hold.
    return rotation;
}

} // namespace Vwr
