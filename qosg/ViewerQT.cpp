#include "qosg/ViewerQT.h"

#include "app/ConfigStore.h"
#include "app/Runtime.h"
#include "app/ThreadAffinity.h"
#include "layout/LayoutThread.h"
#include "viewer/CameraFitter.h"
#include "viewer/CameraManipulator.h"
#include "viewer/GraphScene.h"
#include "viewer/PickHandler.h"
#include "viewer/StatsOverlay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QOpenGLContext>

#include <osg/DisplaySettings>
#include <osg/Viewport>
#include <osgViewer/ViewerEventHandlers>

namespace QOSG {

namespace {

using Activity = Vwr::StatsOverlay::Activity;

// Input keeps the view drawing this long, and for at least this many frames, after it: what
// it changed may show over a few frames (fading labels, a button that changed the scene),
// and a slow machine draws few frames in the time.
constexpr qint64 InputGraceMs = 500;
constexpr unsigned InputGraceFrames = 10;
// An idle view with the statistics overlay shown draws this often, so that its figures
// and its idle mark stay current without keeping the machine busy.
constexpr qint64 StatsRefreshMs = 500;
// The layout counts as standing still after this long without an iteration (resting or
// paused): iterations of a moving layout come many times a second.
constexpr qint64 LayoutStillMs = 1000;

} // namespace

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
    // Moved nodes wake the application core's current layout thread, read anew each time
    // since every layout restart replaces it.
    picker->setLayoutWakeUp([] {
        App::Runtime *runtime = App::Runtime::getInstance();
        if (runtime && runtime->layoutThread)
            runtime->layoutThread->wakeUpLayout();
    });
    osg::ref_ptr<Vwr::StatsOverlay> stats = new Vwr::StatsOverlay;
    statsHandler = stats.get();
    cameraManipulator = manipulator.get();
    pickHandler = picker.get();
    cameraFitter = std::make_unique<Vwr::CameraFitter>(cameraManipulator, scene);

    addEventHandler(stats.get());
    addEventHandler(picker.get());
    setCameraManipulator(manipulator.get());

    getCamera()->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    getCamera()->setViewMatrixAsLookAt(osg::Vec3d(-10, 0, 0), osg::Vec3d(0, 0, 0),
                                       osg::Vec3d(0, 1, 0));
    setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    // Realising the viewer would otherwise pin the GUI thread to one CPU, and every thread
    // started after the first frame (the layout's, the frame workers') would inherit it.
    setUseConfigureAffinity(false);
    // Escape or a close request must not end the viewer: it would stop drawing for good
    // while the window stays open. The window's Quit ends the program.
    setKeyEventSetsDone(0);
    setQuitEventSetsDone(false);

    readRedrawSettings();
    sinceFrame.start();
    sinceInput.start();
    sinceLayoutMoved.start();
    // Input to any window of the program may change what the view shows.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    QObject::connect(&frameTimer, &QTimer::timeout, this, [this] { tick(); });
    frameTimer.start(10);
}

ViewerQT::~ViewerQT()
{
    frameTimer.stop();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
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
    readRedrawSettings();
    requestFrame();
}

void ViewerQT::readRedrawSettings()
{
    redrawOnDemand = config->getValue(QStringLiteral("Viewer.Display.RedrawOnDemand")).toInt() != 0;
    bool ok = false;
    const int rate =
        config->getValue(QStringLiteral("Viewer.Display.AnimationFrameRate")).toInt(&ok, 10);
    animationFrameRate = ok && rate > 0 ? rate : 0;
    const QString settled =
        config->getValue(QStringLiteral("Viewer.Display.SettledAnimationFrameRate"));
    const int settledRate = settled.toInt(&ok, 10);
    settledAnimationFrameRate = ok && settledRate >= 0 ? settledRate : -1;
}

bool ViewerQT::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Show:
    case QEvent::WindowActivate:
        sinceInput.restart();
        framesSinceInput = 0;
        break;
    default:
        break;
    }
    return AdapterWidget::eventFilter(watched, event);
}

void ViewerQT::resizeGL(int width, int height)
{
    AdapterWidget::resizeGL(width, height);
    requestFrame();
}

bool ViewerQT::statsShown() const
{
    return statsHandler && statsHandler->isShown();
}

bool ViewerQT::cameraMoving() const
{
    const Vwr::CameraManipulator *camera = cameraManipulator;
    return camera
           && (camera->isThrowing() || camera->isGliding() || camera->getForwardSpeed() != 0.0
               || camera->getSideSpeed() != 0.0 || camera->getVerticalSpeed() != 0.0);
}

Activity ViewerQT::redrawReason()
{
    if (frameRequested)
        return Activity::Request;
    if (sinceInput.elapsed() < InputGraceMs || framesSinceInput < InputGraceFrames)
        return Activity::Input;
    if (cameraMoving())
        return Activity::Camera;
    // Events queued for OSG (from the widget's own handlers) are handled by a frame.
    if (checkEvents())
        return Activity::Input;
    if (layoutActivity && layoutActivity() != seenLayoutActivity)
        return Activity::Layout;
    if (scene && scene->isMoving())
        return Activity::Gliding;
    if (scene && scene->hasAnimation()) {
        // Once the layout has stood still for a while the animation may slow down further,
        // or hold still.
        const bool layoutStill = sinceLayoutMoved.elapsed() >= LayoutStillMs;
        const int rate = layoutStill && settledAnimationFrameRate >= 0 ? settledAnimationFrameRate
                                                                       : animationFrameRate;
        const bool holdStill = layoutStill && settledAnimationFrameRate == 0;
        if (!holdStill && (rate == 0 || sinceFrame.elapsed() >= 1000 / rate))
            return Activity::Animation;
    }
    return Activity::Idle;
}

void ViewerQT::tick()
{
    const Activity reason = redrawOnDemand ? redrawReason() : Activity::Continuous;
    const bool draw =
        reason != Activity::Idle || (statsShown() && sinceFrame.elapsed() >= StatsRefreshMs);
    statsHandler->setActivity(reason);
    idle = !draw;
    if (draw)
        update();
}

bool ViewerQT::fitView()
{
    const bool fitted = cameraFitter->fit(getCamera(), pickHandler);
    requestFrame();
    return fitted;
}

void ViewerQT::paintGL()
{
    // The widget draws into a framebuffer object of its own whose id changes with its size.
    getGraphicsWindow()->setDefaultFboId(defaultFramebufferObject());
    if (!frameStampGiven) {
        // Realising sets the GUI thread's CPU mask to all the machine's CPUs; keep the
        // process's own, which the threads started later inherit.
        const App::ThreadAffinity affinity;
        realize();
        affinity.restore();
        // Fading labels read the frame stamp from the GL state while their first compile
        // runs; without one they crash.
        getGraphicsWindow()->getState()->setFrameStamp(getFrameStamp());
        frameStampGiven = true;
    }
    frameRequested = false;
    if (layoutActivity) {
        const unsigned long long activity = layoutActivity();
        if (activity != seenLayoutActivity)
            sinceLayoutMoved.restart();
        seenLayoutActivity = activity;
    }
    // Before the frame, so that the view it draws is the framed one.
    cameraFitter->beforeFrame(getCamera(), elapsedTime());
    frame();
    if (scene)
        scene->update();
    ++framesDrawn;
    ++framesSinceInput;
    sinceFrame.restart();
}

} // namespace QOSG
