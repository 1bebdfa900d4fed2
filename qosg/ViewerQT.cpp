#include "qosg/ViewerQT.h"

#include "app/ConfigStore.h"
#include "viewer/CameraManipulator.h"
#include "viewer/GraphScene.h"
#include "viewer/PickHandler.h"

#include <QOpenGLContext>

#include <osg/DisplaySettings>
#include <osg/Viewport>
#include <osgViewer/ViewerEventHandlers>

namespace QOSG {

ViewerQT::ViewerQT(QWidget *parent, Vwr::GraphScene *graphScene, Qt::WindowFlags f)
    : osgViewer::Viewer()
    , AdapterWidget(parent, f)
    , scene(graphScene)
{
    // The widget is owned by its Qt parent; the reference keeps OSG from ever deleting it
    // when a temporary reference to the viewer goes away.
    ref();

    // The scene needs the camera before anything else: the edge bands face it.
    if (scene)
        scene->setCamera(getCamera());
    config = App::ConfigStore::getInstance();

    applyStereo(true);

    const float w = toDevice(width());
    const float h = toDevice(height());
    getCamera()->setViewport(new osg::Viewport(0, 0, w, h));
    getCamera()->setProjectionMatrixAsPerspective(
        60.0, static_cast<double>(w) / static_cast<double>(h), 0.01,
        App::toFiniteFloat(config->getValue(QStringLiteral("Viewer.Display.ViewDistance"))));
    getCamera()->setGraphicsContext(getGraphicsWindow());
    getCamera()->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);

    // The manipulator exists before the pick handler, which moves its centre.
    osg::ref_ptr<Vwr::CameraManipulator> manipulator = new Vwr::CameraManipulator;
    osg::ref_ptr<Vwr::PickHandler> picker = new Vwr::PickHandler(manipulator.get(), scene);
    osg::ref_ptr<osgViewer::StatsHandler> stats = new osgViewer::StatsHandler;
    cameraManipulator = manipulator.get();
    pickHandler = picker.get();

    addEventHandler(stats.get());
    addEventHandler(picker.get());
    setCameraManipulator(manipulator.get());

    getCamera()->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    getCamera()->setViewMatrixAsLookAt(osg::Vec3d(-10, 0, 0), osg::Vec3d(0, 0, 0),
                                       osg::Vec3d(0, 1, 0));
    setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    // Escape or a close request must not end the viewer: it would stop drawing for good
    // while the window stays open. The window's Quit ends the program.
    setKeyEventSetsDone(0);
    setQuitEventSetsDone(false);

    QObject::connect(&frameTimer, &QTimer::timeout, this,
                     static_cast<void (QWidget::*)()>(&QWidget::update));
    frameTimer.start(10);
}

ViewerQT::~ViewerQT()
{
    frameTimer.stop();
    // Release the scene's GL objects while the widget's context still exists; the OSG
    // viewer part is destroyed only after the widget part, when the context is gone.
    // A widget that was never shown has no context: its GL objects are only forgotten,
    // since GL calls without a context would leave OSG with broken GL entry points for
    // the next viewer that gets the same context id.
    if (context() && context()->isValid()) {
        QOpenGLWidget::makeCurrent();
        getGraphicsWindow()->close(true);
        QOpenGLWidget::doneCurrent();
    } else {
        getGraphicsWindow()->close(false);
    }
    unref_nodelete();
}

void ViewerQT::applyStereo(bool setMode)
{
    osg::DisplaySettings *display = osg::DisplaySettings::instance().get();
    display->setStereo(config->getValue(QStringLiteral("Viewer.Display.Stereoscopic")).toInt()
                       != 0);
    if (setMode)
        display->setStereoMode(osg::DisplaySettings::ANAGLYPHIC);
}

void ViewerQT::reloadConfig()
{
    cameraManipulator->maxSpeed = static_cast<double>(
        App::toFiniteFloat(config->getValue(QStringLiteral("Viewer.CameraManipulator.MaxSpeed"))));
    cameraManipulator->setTrackballSize(App::toFiniteFloat(
        config->getValue(QStringLiteral("Viewer.CameraManipulator.Sensitivity"))));
    applyStereo(false);
}

void ViewerQT::paintGL()
{
    // The widget draws into a framebuffer object of its own whose id changes with its size.
    getGraphicsWindow()->setDefaultFboId(defaultFramebufferObject());
    if (!frameStampGiven) {
        realize();
        // Fading labels read the frame stamp from the GL state while their first compile
        // runs; without one they crash.
        getGraphicsWindow()->getState()->setFrameStamp(getFrameStamp());
        frameStampGiven = true;
    }
    frame();
    if (scene)
        scene->update();
}

} // namespace QOSG
