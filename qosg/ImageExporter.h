#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace QOSG {

class ViewerQT;

// Renders what the 3D view shows into an image of any size up to MaxSide x MaxSide, off
// screen: the viewer draws the picture tile by tile into a frame buffer object in the view's
// own OpenGL context, each tile through its share of the view's frustum, so the result is the
// view's picture at a higher resolution (the aspect ratio follows the requested size).
// Without the sky the background is transparent. GUI thread only; the view must have been
// shown once (it needs its OpenGL context).
class ImageExporter
{
public:
    static constexpr int MaxSide = 8192;
    // Side of the square tiles rendered one at a time.
    static constexpr int TileSide = 2048;

    struct Options
    {
        QSize size;
        bool sky = true;
    };

    // Called after each tile with the tiles done and the tiles in all; returning false
    // cancels the export.
    using Progress = std::function<bool(int done, int total)>;

    // The picture, in Format_ARGB32 (alpha 0 where nothing was drawn without the sky). A null
    // image and a debug line when the size is outside 1..MaxSide, the view has no OpenGL
    // context, the frame buffer cannot be made, or the export was cancelled. The view's
    // camera, background and buffers are as before afterwards in every case.
    static QImage render(ViewerQT *viewer, const Options &options,
                         const Progress &progress = Progress());

    // How many tiles render() draws for a size.
    static int tileCount(const QSize &size);

    // Writes image as PNG or JPEG, chosen by the file name's suffix (".jpg", ".jpeg" give
    // JPEG, anything else PNG). JPEG holds no transparency: transparent parts become white.
    // Through a temporary file renamed over the target, so an old file survives a failure.
    // False and the reason in error (may be null) when it cannot be written.
    static bool save(const QImage &image, const QString &fileName, QString *error = nullptr);
};

} // namespace QOSG
