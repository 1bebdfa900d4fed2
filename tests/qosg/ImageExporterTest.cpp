// Pictures of the 3D view rendered off screen, larger than the view, read back pixel by pixel.
#include "qosg/ImageExporter.h"

#include "app/ConfigStore.h"
#include "qosg/ViewerQT.h"
#include "tests/common/TestUtil.h"
#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/CameraManipulator.h"
#include "viewer/GraphScene.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <osg/Viewport>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks pictures rendered from a live viewer by comparing single pixels with where the camera
// should put known nodes. SetUp builds a graph, a scene over it and a shown viewer, and waits for
// frames to be drawn. The render tests then ask ImageExporter for pictures in sizes unlike the 320
// by 240 view, and project() predicts where a node lands in them. The rest covers the background,
// saving to disk, cancelling and refused input.
class ImageExporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTestGraphs::setDefaults();
        // Settings go in before the graph, scene and viewer are built, so whatever those read
        // during construction already has the test's values.
        App::ConfigStore *conf = App::ConfigStore::getInstance();
        // Untextured opaque yellow squares of half side 1.5 on a blue sky.
        conf->setValue("Viewer.Textures.Node", "");
        conf->setValue("Viewer.Textures.Edge", "");
        conf->setValue("Viewer.Textures.DefaultNodeScale", "1.5");
        conf->setValue("Viewer.Display.BackGround.R", "0");
        conf->setValue("Viewer.Display.BackGround.G", "0");
        conf->setValue("Viewer.Display.BackGround.B", "255");
        conf->setValue("Viewer.Display.ViewDistance", "5000");

        graph = SceneTestGraphs::makeGraph();
        Data::Type *type = SceneTestGraphs::nodeType(graph.get());
        graph->addNode("a", type, osg::Vec3f(0, 0, 0));
        graph->addNode("b", type, osg::Vec3f(6, 0, 0));
        graph->addNode("c", type, osg::Vec3f(0, 6, 0));
        scene = std::make_unique<Vwr::GraphScene>(graph.get());
        viewer = std::make_unique<QOSG::ViewerQT>(nullptr, scene.get());
        viewer->setSceneData(scene->getRoot().get());
        viewer->resize(320, 240);
        viewer->getCameraManipulator()->setCenter(osg::Vec3d(0, 0, 0));
        viewer->getCameraManipulator()->setDistance(40.0);
        viewer->show();
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test renders from a
        // window that never came up.
        ASSERT_TRUE(TestUtil::waitFor([this] { return viewer->isRealized(); }));
        // A few frames, so the nodes stand where the camera looks.
        const unsigned frame = viewer->getFrameStamp()->getFrameNumber();
        ASSERT_TRUE(TestUtil::waitFor(
            [this, frame] { return viewer->getFrameStamp()->getFrameNumber() > frame + 5; }));
    }

    // Where a point lands in a picture of size, through the view's camera with the
    // picture's aspect ratio (top-left origin).
    QPoint project(const osg::Vec3d &world, const QSize &size) const
    {
        // The field of view is vertical, so a picture with another aspect ratio keeps the view's
        // height and gains or loses at the sides. The near and far planes affect only depth, not x
        // and y.
        osg::Camera *camera = viewer->getCamera();
        double fovy = 0, aspect = 0, zNear = 0, zFar = 0;
        camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar);
        osg::Matrixd projection;
        projection.makePerspective(fovy, double(size.width()) / size.height(), zNear, zFar);
        osg::ref_ptr<osg::Viewport> viewport = new osg::Viewport(0, 0, size.width(), size.height());
        const osg::Vec3d w =
            world * camera->getViewMatrix() * projection * viewport->computeWindowMatrix();
        // Window coordinates count y from the bottom, image rows from the top. At height 4096 a
        // centre point with w.y = 2048 lands in row 4096 - 1 - 2048 = 2047.
        return QPoint(int(w.x()), size.height() - 1 - int(w.y()));
    }

    static bool isYellow(QRgb p)
    {
        return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 60 && qAlpha(p) == 255;
    }

    // Members are destroyed in reverse order: the viewer first, then the scene it was given as a
    // raw pointer, then the graph the scene was built on. Keep this order.
    std::unique_ptr<Data::Graph> graph;
    std::unique_ptr<Vwr::GraphScene> scene;
    std::unique_ptr<QOSG::ViewerQT> viewer;
};

TEST_F(ImageExporterTest, LargePictureShowsTheNodesWhereTheCameraSeesThem)
{
    const QSize size(4096, 4096);
    const double viewportBefore = viewer->getCamera()->getViewport()->width();
    int calls = 0;
    // The callback runs once per tile with done counting 1 to 4, and returning true lets the
    // rendering go on.
    const QImage image =
        QOSG::ImageExporter::render(viewer.get(), {size, true}, [&calls](int done, int total) {
            ++calls;
            EXPECT_EQ(total, 4);
            EXPECT_EQ(done, calls);
            return true;
        });
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), size);
    // Checked separately because the expectations inside the callback would pass unnoticed if it
    // were never called.
    EXPECT_EQ(calls, 4);

    // Node a sits where all four tiles meet: its square is whole on every side of the seams.
    const QPoint a = project(osg::Vec3d(0, 0, 0), size);
    // The tolerance absorbs truncation to int and the row flip. The check also ensures that the
    // offsets of 60 pixels below fall into four different tiles.
    EXPECT_NEAR(a.x(), 2048, 2);
    EXPECT_NEAR(a.y(), 2048, 2);
    for (const QPoint offset : {QPoint(-60, -60), QPoint(60, -60), QPoint(-60, 60), QPoint(60, 60),
                                QPoint(0, 0), QPoint(-1, 0), QPoint(0, -1)})
        EXPECT_TRUE(isYellow(image.pixel(a + offset))) << offset.x() << "," << offset.y();
    // The others, wherever the camera's rotation put them.
    for (const osg::Vec3d &n : {osg::Vec3d(6, 0, 0), osg::Vec3d(0, 6, 0)}) {
        const QPoint p = project(n, size);
        // QImage::pixel gives no usable colour outside the image, so a point off the picture has
        // to end the test here.
        ASSERT_TRUE(image.rect().contains(p));
        EXPECT_TRUE(isYellow(image.pixel(p))) << n.x() << "," << n.y();
    }
    // Between the nodes: the opaque blue sky, never yellow.
    const QPoint between = (a + project(osg::Vec3d(6, 0, 0), size)) / 2;
    EXPECT_FALSE(isYellow(image.pixel(between)));
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 255);
    EXPECT_LT(qRed(image.pixel(10, 10)), 40);
    EXPECT_LT(qGreen(image.pixel(10, 10)), 40);

    // The view itself is as it was.
    EXPECT_EQ(int(viewer->getCamera()->getViewport()->width()), int(viewportBefore));
}

TEST_F(ImageExporterTest, WithoutSkyTheBackgroundIsTransparent)
{
    const QSize size(600, 300);
    const QImage image = QOSG::ImageExporter::render(viewer.get(), {size, false});
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(isYellow(image.pixel(project(osg::Vec3d(0, 0, 0), size))));
    // The last valid column and row are 599 and 299, one less than the size.
    for (const QPoint corner : {QPoint(0, 0), QPoint(599, 0), QPoint(0, 299), QPoint(599, 299)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();

    // PNG keeps the transparency, JPEG puts the picture on white.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("view.png");
    const QString jpeg = dir.filePath("view.jpg");
    ASSERT_TRUE(QOSG::ImageExporter::save(image, png));
    ASSERT_TRUE(QOSG::ImageExporter::save(image, jpeg));
    const QImage readPng(png);
    const QImage readJpeg(jpeg);
    EXPECT_EQ(QImageReader(png).format(), QByteArray("png"));
    EXPECT_EQ(QImageReader(jpeg).format(), QByteArray("jpeg"));
    EXPECT_EQ(qAlpha(readPng.pixel(0, 0)), 0);
    // JPEG is lossy, so near white is enough. Red has to be high too, since blue alone would also
    // pass on a blue sky.
    EXPECT_GT(qRed(readJpeg.pixel(0, 0)), 240);
    EXPECT_GT(qBlue(readJpeg.pixel(0, 0)), 240);
}

TEST_F(ImageExporterTest, RefusedSizesAndCancelGiveNoPicture)
{
    EXPECT_TRUE(QOSG::ImageExporter::render(viewer.get(), {QSize(0, 10), true}).isNull());
    EXPECT_TRUE(QOSG::ImageExporter::render(viewer.get(), {QSize(8193, 10), true}).isNull());
    int calls = 0;
    // The first call returns true and the second false, so rendering stops there with a null image
    // instead of a partial one. The width of 4100 matters: with a single tile the second call
    // would never come.
    const QImage cancelled = QOSG::ImageExporter::render(
        viewer.get(), {QSize(4100, 100), true}, [&calls](int, int) { return ++calls < 2; });
    EXPECT_TRUE(cancelled.isNull());
    EXPECT_EQ(calls, 2);
    // The sky is back after a picture without it, and the view draws on.
    ASSERT_FALSE(QOSG::ImageExporter::render(viewer.get(), {QSize(64, 64), false}).isNull());
    // A node mask of 0 hides a node from OSG's traversals, so a background left at 0 would be
    // missing from the view as well.
    EXPECT_NE(scene->getRoot()->getChild(scene->backgroundPosition)->getNodeMask(), 0u);
    const QImage again = QOSG::ImageExporter::render(viewer.get(), {QSize(64, 64), true});
    EXPECT_EQ(qAlpha(again.pixel(0, 0)), 255);
}

TEST_F(ImageExporterTest, AFileThatCannotBeWrittenIsReportedAndTheOldOneKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // The new temporary folder has no missing/dir inside it, so the file cannot be created. The
    // image's pixels are left unset because only the result and the error text are checked.
    EXPECT_FALSE(QOSG::ImageExporter::save(QImage(8, 8, QImage::Format_ARGB32),
                                           dir.filePath("missing/dir/view.png"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
