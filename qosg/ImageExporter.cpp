/*
 * Draws the view's scene into an image whose size does not depend on the window, and writes images
 * to disk. render() splits the picture into tiles, draws each into one reused frame buffer object
 * with a projection narrowed to that tile, and paints it into the result. While a tile is drawn, a
 * ViewState holds the view's settings and puts them back before the progress callback runs. save()
 * needs no view.
 */
#include "qosg/ImageExporter.h"

#include "qosg/ViewerQT.h"
#include "viewer/GraphScene.h"

#include <QDebug>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QSaveFile>

#include <osg/Group>
#include <osg/Viewport>

#include <algorithm>
#include <memory>

namespace QOSG {

namespace {

// Puts the view's camera, background and frame buffer back as they were, whatever way the
// export ends.
class ViewState
{
public:
    explicit ViewState(ViewerQT *viewerValue)
        : viewer(viewerValue)
        , camera(viewerValue->getCamera())
        , window(viewerValue->getGraphicsWindow())
        , projection(camera->getProjectionMatrix())
        , clearColor(camera->getClearColor())
        , defaultFbo(window->getDefaultFboId())
    {
        // Copied, not referenced: Camera::setViewport(x, y, w, h) changes an existing viewport
        // object in place, which would overwrite the saved values.
        if (const osg::Viewport *viewport = camera->getViewport())
            oldViewport = new osg::Viewport(*viewport);
        if (Vwr::GraphScene *scene = viewer->getScene()) {
            osg::ref_ptr<osg::Group> root = scene->getRoot();
            // A root with too few children leaves sky empty, and then nothing is hidden or
            // restored.
            if (root.valid() && root->getNumChildren() > scene->backgroundPosition)
                sky = root->getChild(scene->backgroundPosition);
        }
        if (sky.valid())
            skyMask = sky->getNodeMask();
    }

    ~ViewState()
    {
        camera->setProjectionMatrix(projection);
        camera->setClearColor(clearColor);
        if (oldViewport.valid())
            camera->setViewport(oldViewport.get());
        window->setDefaultFboId(defaultFbo);
        if (sky.valid())
            sky->setNodeMask(skyMask);
    }

    void hideSky(bool hide)
    {
        // A node mask of 0 makes the traversals skip the sky.
        if (hide && sky.valid())
            sky->setNodeMask(0);
    }

    // Members are initialised in this order, and projection, clearColor and defaultFbo read camera
    // and window, so those two have to stay ahead of them.
    ViewerQT *viewer;
    osg::ref_ptr<osg::Camera> camera;
    osgViewer::GraphicsWindow *window;
    osg::Matrixd projection;
    osg::Vec4 clearColor;
    GLuint defaultFbo;
    osg::ref_ptr<osg::Viewport> oldViewport;
    osg::ref_ptr<osg::Node> sky;
    osg::Node::NodeMask skyMask = ~0u;
};

// The full picture's projection: the view's perspective with the aspect ratio of the
// requested size (other projections are kept as they are).
osg::Matrixd fullProjection(const osg::Matrixd &projection, const QSize &size)
{
    double fovy = 0, aspect = 0, zNear = 0, zFar = 0;
    osg::Matrixd result = projection;
    // getPerspective() returns false for an orthographic projection, for example. The vertical
    // angle is kept, so a wider size shows more at the sides instead of stretching the scene.
    if (projection.getPerspective(fovy, aspect, zNear, zFar))
        result.makePerspective(fovy, double(size.width()) / double(size.height()), zNear, zFar);
    return result;
}

// The part of the full frustum that one tile covers, widened to the tile's viewport: x and
// y in normalised device coordinates are moved so the tile's centre is at 0 and scaled so
// its edges are at -1 and 1. Tile rectangles are in OpenGL pixels (origin bottom left).
osg::Matrixd tileProjection(const osg::Matrixd &full, const QSize &size, const QRect &tile)
{
    const double w = size.width();
    const double h = size.height();
    // In a picture 4096 wide, the left tile of 2048 has its centre at -1 + 2048 / 4096 = -0.5.
    // Moving that to 0 and scaling by 4096 / 2048 = 2 turns the tile's range -1 .. 0 into -1 .. 1.
    const double centreX = -1.0 + (2.0 * tile.x() + tile.width()) / w;
    const double centreY = -1.0 + (2.0 * tile.y() + tile.height()) / h;
    // OSG multiplies row vectors from the left, so the shift and the scale act after the
    // projection; reversing the product would apply them in eye space.
    return full * osg::Matrixd::translate(-centreX, -centreY, 0.0)
           * osg::Matrixd::scale(w / tile.width(), h / tile.height(), 1.0);
}

} // namespace

int ImageExporter::tileCount(const QSize &size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    // Rounds up, so a started tile counts as a whole one: a width of 5000 gives (5000 + 2047) /
    // 2048 = 3.
    const int across = (size.width() + TileSide - 1) / TileSide;
    const int down = (size.height() + TileSide - 1) / TileSide;
    return across * down;
}

QImage ImageExporter::render(ViewerQT *viewer, const Options &options, const Progress &progress)
{
    const QSize size = options.size;
    if (!viewer || size.width() < 1 || size.height() < 1 || size.width() > MaxSide
        || size.height() > MaxSide) {
        qDebug() << "[QOSG::ImageExporter::render] No view, or a size outside 1 to" << MaxSide
                 << ":" << size;
        return QImage();
    }
    if (!viewer->context() || !viewer->context()->isValid() || !viewer->isRealized()) {
        qDebug() << "[QOSG::ImageExporter::render] The view has not been drawn yet.";
        return QImage();
    }

    QImage result(size, QImage::Format_ARGB32);
    // QImage reports a failed allocation as a null image.
    if (result.isNull()) {
        qDebug() << "[QOSG::ImageExporter::render] Not enough memory for" << size;
        return QImage();
    }

    // The qualified name picks QOpenGLWidget's function whatever the viewer's class declares
    // itself. The frame buffer can only be created with a current context.
    viewer->QOpenGLWidget::makeCurrent();
    // The buffer is no larger than the picture needs: 800 x 3000 makes it 800 x 2048.
    const QSize tileSize(std::min(TileSide, size.width()), std::min(TileSide, size.height()));
    auto fbo = std::make_unique<QOpenGLFramebufferObject>(
        tileSize, QOpenGLFramebufferObject::CombinedDepthStencil);
    if (!fbo->isValid()) {
        qDebug() << "[QOSG::ImageExporter::render] Could not make a frame buffer of" << tileSize;
        // Destroyed while the context is still current, because its OpenGL objects belong to that
        // context.
        fbo.reset();
        viewer->QOpenGLWidget::doneCurrent();
        return QImage();
    }
    osg::Camera *camera = viewer->getCamera();
    // View and projection are read once, so the tiles fit together even if events between them
    // move the camera.
    const osg::Matrixd view = camera->getViewMatrix();
    const osg::Matrixd full = fullProjection(camera->getProjectionMatrix(), size);

    const int total = tileCount(size);
    int done = 0;
    bool cancelled = false;
    QPainter painter(&result);
    // Source mode copies the tile's alpha as it is; blending would mix in the uninitialised pixels
    // of result.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int top = 0; top < size.height() && !cancelled; top += TileSide) {
        for (int left = 0; left < size.width() && !cancelled; left += TileSide) {
            // Tiles at the right and lower edges hold only the rest: for a width of 5000 the third
            // starts at 4096 and is 904 wide.
            const int w = std::min(TileSide, size.width() - left);
            const int h = std::min(TileSide, size.height() - top);
            QImage tile;
            {
                // The view is itself again between tiles: the progress callback may run
                // events, and with them a frame of the view.
                viewer->QOpenGLWidget::makeCurrent();
                ViewState state(viewer);
                fbo->bind();
                // The viewer draws into the window's default frame buffer, so this id is what
                // sends the tile off screen.
                state.window->setDefaultFboId(fbo->handle());
                state.hideSky(!options.sky);
                if (!options.sky)
                    camera->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 0.0f));
                // OpenGL counts rows from the bottom.
                const QRect glTile(left, size.height() - top - h, w, h);
                camera->setViewport(0, 0, w, h);
                camera->setViewMatrix(view);
                camera->setProjectionMatrix(tileProjection(full, size, glTile));
                // The event and update traversals of a full frame are left out; in OSG the update
                // traversal sets the view matrix from the camera manipulator and would replace the
                // one set above.
                viewer->advance();
                viewer->renderingTraversals();
                // The tile fills the bottom left corner of the frame buffer.
                tile = fbo->toImage(true).copy(0, tileSize.height() - h, w, h);
                fbo->release();
            }
            viewer->QOpenGLWidget::doneCurrent();
            painter.drawImage(left, top, tile.convertToFormat(QImage::Format_ARGB32));
            ++done;
            // Cancelling only sets a flag, so the clean-up after the loops still runs. A false
            // after the last tile discards the picture too.
            if (progress && !progress(done, total))
                cancelled = true;
        }
    }
    painter.end();
    // The context was released after the last tile, and deleting the buffer needs it again.
    viewer->QOpenGLWidget::makeCurrent();
    fbo.reset();
    viewer->QOpenGLWidget::doneCurrent();
    if (cancelled) {
        qDebug() << "[QOSG::ImageExporter::render] Cancelled.";
        return QImage();
    }
    return result;
}

bool ImageExporter::save(const QImage &image, const QString &fileName, QString *error)
{
    auto fail = [error, &fileName](const QString &why) {
        qDebug() << "[QOSG::ImageExporter::save] Could not write" << fileName << ":" << why;
        if (error)
            *error = why;
        return false;
    };
    if (image.isNull())
        return fail(QStringLiteral("no picture"));
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const bool jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
    QImage output = image;
    if (jpeg) {
        output = QImage(image.size(), QImage::Format_RGB32);
        output.fill(Qt::white);
        QPainter painter(&output);
        // Partly transparent pixels are blended with the white, so soft edges stay soft.
        painter.drawImage(0, 0, image);
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (!output.save(&file, jpeg ? "JPEG" : "PNG", jpeg ? 92 : -1)) {
        // Encoding can fail without any file error, and errorString() would then name no cause.
        const QString why = file.error() != QFileDevice::NoError
                                ? file.errorString()
                                : QStringLiteral("the image could not be encoded");
        // The reason is read before this call, which discards what was written; the target keeps
        // its old content.
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace QOSG
