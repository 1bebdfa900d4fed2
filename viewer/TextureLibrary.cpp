/*
 * Reads images through osgDB and wraps them in repeating textures, two of which are kept in shared
 * slots. Each slot is filled by the first request that finds it empty and handed out from then on,
 * so edges can share one texture object. Resetting empties the slots, and the next request goes
 * back to the settings and files.
 */
#include "viewer/TextureLibrary.h"

#include "app/ConfigStore.h"

#include <osg/ImageSequence>
#include <osg/ImageStream>
#include <osgDB/ReadFile>
#include <osgDB/Registry>

#include <iostream>

namespace Vwr {

namespace {

// The two shared slots. GUI thread only.
osg::ref_ptr<osg::Texture2D> &edgeSlot()
{
    // Built on the first call and returned by reference, so callers can fill or clear the slot
    // itself.
    static osg::ref_ptr<osg::Texture2D> slot;
    return slot;
}

osg::ref_ptr<osg::Texture2D> &orientedEdgeSlot()
{
    static osg::ref_ptr<osg::Texture2D> slot;
    return slot;
}

osg::ref_ptr<osg::Texture2D> wrap(osg::Image *image)
{
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
    texture->setImage(image);
    texture->setDataVariance(osg::Object::DYNAMIC);
    // Repeating in both directions lets texture coordinates beyond 1 tile the image.
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
    return texture;
}

QString setting(const char *key)
{
    return App::ConfigStore::getInstance()->getValue(key);
}

// Frames of the directed-edge animation and the length of one whole cycle in seconds.
constexpr int orientedEdgeFrames = 15;
constexpr double orientedEdgeCycle = 0.4;

} // namespace

osg::ref_ptr<osg::Texture2D> TextureLibrary::loadTexture(const QString &name)
{
    if (name.isEmpty()) {
        std::cout << "Unable to read texture from file." << std::flush;
        return nullptr;
    }
    osg::ref_ptr<osg::Image> image =
        osgDB::readRefImageFile(name.toStdString(), osgDB::Registry::instance()->getOptions());
    // A failed read passes a null image on, so the result is still a valid texture.
    return wrap(image.get());
}

osg::ref_ptr<osg::Texture2D> TextureLibrary::createTexture(const osg::ref_ptr<osg::Image> &image)
{
    return wrap(image.get());
}

osg::ref_ptr<osg::Texture2D> TextureLibrary::getEdgeTexture()
{
    osg::ref_ptr<osg::Texture2D> &slot = edgeSlot();
    // A texture without image counts as valid too, so an unreadable file is not tried again until
    // resetTextures.
    if (!slot.valid())
        slot = loadTexture(setting("Viewer.Textures.Edge"));
    return slot;
}

osg::ref_ptr<osg::Texture2D> TextureLibrary::getOrientedEdgeTexture()
{
    osg::ref_ptr<osg::Texture2D> &slot = orientedEdgeSlot();
    if (slot.valid())
        return slot;

    osg::ref_ptr<osg::ImageSequence> sequence = new osg::ImageSequence;
    sequence->setMode(osg::ImageSequence::PRE_LOAD_ALL_IMAGES);
    for (int i = 0; i < orientedEdgeFrames; ++i) {
        const QString name = setting("Viewer.Textures.OrientedEdgePrefix") + QString::number(i)
                             + setting("Viewer.Textures.OrientedEdgeSuffix");
        // Read here rather than named in the sequence: images given by file name would load
        // only in an update traversal with an image request handler.
        osg::ref_ptr<osg::Image> image =
            osgDB::readRefImageFile(name.toStdString(), osgDB::Registry::instance()->getOptions());
        // A missing frame is skipped and the cycle keeps its length: 15 frames last about 0.027 s
        // each, 10 frames 0.04 s.
        if (image.valid())
            sequence->addImage(image.get());
    }
    sequence->setLength(orientedEdgeCycle);
    sequence->setLoopingMode(osg::ImageStream::LOOPING);
    sequence->play();

    slot = wrap(sequence.get());
    return slot;
}

void TextureLibrary::resetTextures()
{
    // Only the library's references go; whoever still holds an old texture keeps it alive.
    edgeSlot() = nullptr;
    orientedEdgeSlot() = nullptr;
}

} // namespace Vwr
