#pragma once

#include "qosg/AdapterWidget.h"
#include "viewer/StatsOverlay.h"

#include <QElapsedTimer>
#include <QTimer>

#include <osgViewer/Viewer>

#include <functional>

namespace App {
class ConfigStore;
} // namespace App

#include <memory>

namespace Vwr {
class CameraFitter;
class CameraManipulator;
class GraphScene;
class PickHandler;
} // namespace Vwr

namespace QOSG {

// The 3D view: an OSG viewer drawing into its own OpenGL widget. Sets up the one camera
// (viewport, 60 degree perspective to "Viewer.Display.ViewDistance", black clear colour,
// anaglyph stereo switch), installs the statistics handler, the pick handler and the camera
// manipulator, and renders a frame followed by the scene's update every 10 ms.
// GUI thread only; the viewer is single-threaded and driven by the widget's timer.
//
// With "Viewer.Display.RedrawOnDemand" on, a tick draws only when the picture would
// change: input anywhere in the program (and shortly after), a resize, a redraw request,
// the layout having iterated, nodes still gliding or the camera moving. Oriented edges
// animate by themselves; with nothing else changing they are drawn at
// "Viewer.Display.AnimationFrameRate" frames per second (absent: every tick), and once the
// layout has not iterated for a second (it rests or is paused) at
// "Viewer.Display.SettledAnimationFrameRate" (0: they hold still; absent: as before). The
// statistics overlay marks whether the view is idle; an idle view showing it is drawn
// twice a second, so that its figures stay current.
class ViewerQT : public osgViewer::Viewer, public AdapterWidget
{
public:
    // scene may be null (nothing is drawn then but the clear colour).
    explicit ViewerQT(QWidget *parent, Vwr::GraphScene *scene,
                      Qt::WindowFlags f = Qt::WindowFlags());
    ~ViewerQT() override;

    ViewerQT(const ViewerQT &) = delete;
    ViewerQT &operator=(const ViewerQT &) = delete;

    // Re-reads the camera manipulator's speed and trackball size and the stereo switch.
    void reloadConfig();

    Vwr::CameraManipulator *getCameraManipulator() const { return cameraManipulator; }
    Vwr::PickHandler *getPickHandler() const { return pickHandler; }
    // The scene the view draws; may be null.
    Vwr::GraphScene *getScene() const { return scene; }
    Vwr::CameraFitter *getCameraFitter() const { return cameraFitter.get(); }

    // Glides the camera to the selection, or to the whole graph when nothing is selected.
    // False when there is nothing to frame.
    bool fitView();

    // Pixels per logical pixel of the widget (2 on a typical HiDPI screen).
    qreal getDevicePixelRatio() const { return devicePixelRatioF(); }

    // Frames rendered since the widget was made.
    unsigned long long getFramesDrawn() const { return framesDrawn; }
    // The next tick draws a frame even when nothing seems to have changed.
    void requestFrame() { frameRequested = true; }
    // Whether the last tick found nothing to draw.
    bool isIdle() const { return idle; }
    // The statistics overlay with its idle mark.
    Vwr::StatsOverlay *getStatsOverlay() const { return statsHandler; }
    // A counter that moves whenever the layout may have moved nodes (null: never).
    void setLayoutActivity(std::function<unsigned long long()> counter)
    {
        layoutActivity = std::move(counter);
    }

protected:
    void paintGL() override;
    void resizeGL(int width, int height) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // "Viewer.Display.Stereoscopic" as the process-wide stereo switch; the mode is anaglyph.
    void applyStereo(bool setMode);
    void readRedrawSettings();
    // The frame timer's tick: draws when needed (always without drawing on demand).
    void tick();
    // What would make the view draw now; Idle when nothing would.
    Vwr::StatsOverlay::Activity redrawReason();
    bool cameraMoving() const;
    bool statsShown() const;

    QTimer frameTimer;
    Vwr::GraphScene *scene = nullptr;
    Vwr::CameraManipulator *cameraManipulator = nullptr;
    Vwr::PickHandler *pickHandler = nullptr;
    App::ConfigStore *config = nullptr;
    std::unique_ptr<Vwr::CameraFitter> cameraFitter;
    bool frameStampGiven = false;
    Vwr::StatsOverlay *statsHandler = nullptr;

    bool redrawOnDemand = false;
    // 0: animations draw every tick.
    int animationFrameRate = 0;
    // Negative: as animationFrameRate; 0: the animation holds still.
    int settledAnimationFrameRate = -1;
    bool frameRequested = true;
    bool idle = false;
    unsigned long long framesDrawn = 0;
    unsigned framesSinceInput = 0;
    unsigned long long seenLayoutActivity = 0;
    std::function<unsigned long long()> layoutActivity;
    QElapsedTimer sinceFrame;
    QElapsedTimer sinceInput;
    QElapsedTimer sinceLayoutMoved;
};

} // namespace QOSG
