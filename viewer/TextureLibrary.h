#pragma once

#include <QString>

#include <osg/Image>
#include <osg/Texture2D>
#include <osg/ref_ptr>

namespace Vwr {

// Turns image files and in-memory images into textures, and keeps the two textures every
// edge of the scene shares. GUI thread only: the shared slots are not locked.
class TextureLibrary
{
public:
    TextureLibrary() = delete;

    // A new texture for the file. An empty name writes "Unable to read texture from file."
    // to standard output and gives null; an unreadable file gives a texture without image.
    static osg::ref_ptr<osg::Texture2D> loadTexture(const QString &name);

    // A new texture holding the image (which may be null).
    static osg::ref_ptr<osg::Texture2D> createTexture(const osg::ref_ptr<osg::Image> &image);

    // The shared texture of undirected edges, read from "Viewer.Textures.Edge" on first use.
    // Null while the key is empty; a null result is not remembered.
    static osg::ref_ptr<osg::Texture2D> getEdgeTexture();

    // The shared animated texture of directed edges: an osg::ImageSequence of up to 15
    // frames named prefix + i + suffix, looping every 0.4 s. Never null.
    static osg::ref_ptr<osg::Texture2D> getOrientedEdgeTexture();

    // Drops both shared textures; the next request reads the settings and files again.
    static void resetTextures();
};

} // namespace Vwr
