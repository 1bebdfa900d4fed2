/*
 * Checks how the viewer widget takes over its settings, sets up its camera and event handlers, and
 * draws a scene. The configuration store and osg::DisplaySettings are shared by the whole process,
 * so each test writes the values it depends on before it builds the viewer or reloads, and the
 * fixture puts stereo back to off afterwards.
 */
#include "qosg/ViewerQT.h"

#include "app/ConfigStore.h"
#include "tests/common/TestUtil.h"
#include "viewer/CameraManipulator.h"
#include "viewer/GraphScene.h"
#include "viewer/PickHandler.h"

#include <QImage>
#include <QTest>

#include <osg/DisplaySettings>
#include <osg/Viewport>
#include <osgViewer/ViewerEventHandlers>

#include <gtest/gtest.h>

namespace {

// Changes the stored value only; the viewer takes it over when it is constructed or when
// reloadConfig runs.
void setStereoscopic(const char *value)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Display.Stereoscopic", value);
}

class ViewerQTTest : public testing::Test
{
protected:
    // Both places are reset because the OSG flag outlives the viewer that set it.
    void TearDown() override
    {
        setStereoscopic("0");
        osg::DisplaySettings::instance()->setStereo(false);
    }
};

TEST_F(ViewerQTTest, StereoOnGivesAnaglyphStereo)
{
    setStereoscopic("1");
    QOSG::ViewerQT viewer(nullptr, nullptr);
    EXPECT_TRUE(osg::DisplaySettings::instance()->getStereo());
    EXPECT_EQ(osg::DisplaySettings::instance()->getStereoMode(), osg::DisplaySettings::ANAGLYPHIC);
}

TEST_F(ViewerQTTest, StereoOffKeepsTheAnaglyphMode)
{
    setStereoscopic("0");
    // Starts from another mode, so finding ANAGLYPHIC afterwards shows that the constructor sets
    // the mode even with stereo off.
    osg::DisplaySettings::instance()->setStereoMode(osg::DisplaySettings::QUAD_BUFFER);
    QOSG::ViewerQT viewer(nullptr, nullptr);
    EXPECT_FALSE(osg::DisplaySettings::instance()->getStereo());
    EXPECT_EQ(osg::DisplaySettings::instance()->getStereoMode(), osg::DisplaySettings::ANAGLYPHIC);
}

TEST_F(ViewerQTTest, ReloadConfigReadsSpeedTrackballAndStereo)
{
    // Built with stereo off, so the flag checked at the end must come from the reload and not from
    // the constructor.
    setStereoscopic("0");
    QOSG::ViewerQT viewer(nullptr, nullptr);
    App::ConfigStore *config = App::ConfigStore::getInstance();
    config->setValue("Viewer.CameraManipulator.MaxSpeed", "42.5");
    config->setValue("Viewer.CameraManipulator.Sensitivity", "5");
    setStereoscopic("1");
    viewer.reloadConfig();
    EXPECT_DOUBLE_EQ(viewer.getCameraManipulator()->maxSpeed, 42.5);
    EXPECT_FLOAT_EQ(viewer.getCameraManipulator()->getTrackballSize(), 1.0f);
    EXPECT_TRUE(osg::DisplaySettings::instance()->getStereo());
}

TEST_F(ViewerQTTest, CameraSetUpAndHandlersInOrder)
{
    // Has to be stored before the viewer is built, since it comes back below as the far plane of
    // the projection.
    App::ConfigStore::getInstance()->setValue("Viewer.Display.ViewDistance", "1000");
    Vwr::GraphScene scene;
    QOSG::ViewerQT viewer(nullptr, &scene);
    osg::Camera *camera = viewer.getCamera();
    EXPECT_EQ(scene.getCamera().get(), camera);
    EXPECT_EQ(camera->getClearColor(), osg::Vec4(0, 0, 0, 1));
    EXPECT_EQ(camera->getComputeNearFarMode(), osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    EXPECT_EQ(camera->getGraphicsContext(), viewer.getGraphicsWindow());
    double fovy = 0, aspect = 0, zNear = 0, zFar = 0;
    // Fails if the projection is not a perspective one. The four values are worked back out of the
    // matrix, so they are compared with a tolerance, a wider one for the far plane.
    ASSERT_TRUE(camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar));
    EXPECT_NEAR(fovy, 60.0, 1e-6);
    EXPECT_NEAR(zNear, 0.01, 1e-6);
    EXPECT_NEAR(zFar, 1000.0, 1e-3);
    EXPECT_EQ(viewer.getThreadingModel(), osgViewer::ViewerBase::SingleThreaded);
    ASSERT_EQ(viewer.getEventHandlers().size(), 2u);
    EXPECT_NE(dynamic_cast<osgViewer::StatsHandler *>(viewer.getEventHandlers().front().get()),
              nullptr);
    EXPECT_EQ(viewer.getEventHandlers().back().get(), viewer.getPickHandler());
    // The qualified call asks OSG's own viewer class, which must hold the same manipulator that
    // the widget's getter returns.
    EXPECT_EQ(viewer.osgViewer::Viewer::getCameraManipulator(), viewer.getCameraManipulator());
}

TEST_F(ViewerQTTest, RendersTheSkyIntoTheWidget)
{
    Vwr::GraphScene scene;
    QOSG::ViewerQT viewer(nullptr, &scene);
    viewer.setSceneData(scene.getRoot().get());
    viewer.resize(320, 240);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // The frame timer keeps drawing; the sky is anything but the black clear colour.
    ASSERT_TRUE(TestUtil::waitFor(
        [&] {
            // Looks at every eighth pixel in both directions: a 320 by 240 picture gives 40 * 30 =
            // 1200 samples, of which more than 100 must be lit. Early pictures may still be black,
            // so the check is repeated for up to ten seconds.
            const QImage image = viewer.grabFramebuffer();
            int lit = 0;
            for (int y = 0; y < image.height(); y += 8) {
                for (int x = 0; x < image.width(); x += 8) {
                    if (qGray(image.pixel(x, y)) > 10)
                        ++lit;
                }
            }
            return lit > 100;
        },
        10000));
    const osg::Viewport *viewport = viewer.getCamera()->getViewport();
    const double dpr = viewer.getDevicePixelRatio();
    // The HiDPI run of this program scales the screen by two.
    if (qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2) {
        EXPECT_EQ(dpr, 2.0);
    }
    // The widget was sized in logical pixels, while the context and viewport count device pixels:
    // with a ratio of 2, 320 by 240 becomes 640 by 480.
    const osg::GraphicsContext::Traits *traits = viewer.getGraphicsWindow()->getTraits();
    EXPECT_EQ(traits->width, 320 * dpr);
    EXPECT_EQ(traits->height, 240 * dpr);
    EXPECT_EQ(viewport->width(), 320 * dpr);
    EXPECT_EQ(viewport->height(), 240 * dpr);
}

} // namespace
