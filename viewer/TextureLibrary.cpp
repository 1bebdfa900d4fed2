#include "viewer/TextureLibrary.h"

namespace Vwr {

osg::ref_ptr<osg::Texture2D> TextureLibrary::loadTexture(const QString &)
{
    return nullptr;
}

osg::ref_ptr<osg::Texture2D> TextureLibrary::createTexture(const osg::ref_ptr<osg::Image> &)
{
    return nullptr;
}

osg::ref_ptr<osg::Texture2D> TextureLibrary::getEdgeTexture()
{
    return nullptr;
}

osg::ref_ptr<osg::Texture2D> TextureLibrary::getOrientedEdgeTexture()
{
    return nullptr;
}

void TextureLibrary::resetTextures() {}

} // namespace Vwr
