/*
 * While a cull visitor is at work, its local eye point is folded into the matrix, with opposite
 * sign and multiplication order for the inverse.
 */
#include "viewer/SkyTransform.h"

#include <osgUtil/CullVisitor>

namespace Vwr {

bool SkyTransform::computeLocalToWorldMatrix(osg::Matrix &matrix, osg::NodeVisitor *nv) const
{
    if (auto *cv = dynamic_cast<osgUtil::CullVisitor *>(nv))
        matrix.preMultTranslate(cv->getEyeLocal());
    return true;
}

bool SkyTransform::computeWorldToLocalMatrix(osg::Matrix &matrix, osg::NodeVisitor *nv) const
{
    if (auto *cv = dynamic_cast<osgUtil::CullVisitor *>(nv))
        matrix.postMultTranslate(-cv->getEyeLocal());
    return true;
}

} // namespace Vwr
