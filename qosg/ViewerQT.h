#pragma once

#include "qosg/AdapterWidget.h"

#include <QTimer>

#include <osgViewer/Viewer>

namespace App {
class ConfigStore;
} // namespace App

namespace Vwr {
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

    // Pixels per logical pixel of the widget (2 on a typical HiDPI screen).
    qreal getDevicePixelRatio() const { return devicePixelRatioF(); }

protected:
    void paintGL() override;

private:
    // "Viewer.Display.Stereoscopic" as the process-wide stereo switch; the mode is anaglyph.
    void applyStereo(bool setMode);

    QTimer frameTimer;
    Vwr::GraphScene *scene = nullptr;
    Vwr::CameraManipulator *cameraManipulator = nullptr;
    Vwr::PickHandler *pickHandler = nullptr;
    App::ConfigStore *config = nullptr;
    bool frameStampGiven = false;
};

} // namespace QOSG
