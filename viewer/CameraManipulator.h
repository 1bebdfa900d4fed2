#pragma once

#include <osg/Node>
#include <osg/Quat>
#include <osg/observer_ptr>
#include <osg/ref_ptr>
#include <osgGA/GUIEventAdapter>
#include <osgGA/KeySwitchMatrixManipulator>

namespace App {
class ConfigStore;
}

namespace Vwr {

// The camera of the 3D view: an orbiting virtual trackball around `center` (right button
// rotates, left and right together pan, the wheel zooms), a first-person toggle on the middle
// button, keyboard flying with the arrow and page keys, and Space (on release) for home.
// The left button alone is left to picking. Only the manipulator interface of the key-switch
// base is used; it holds no sub-manipulators.
class CameraManipulator : public osgGA::KeySwitchMatrixManipulator
{
public:
    // Reads "Viewer.CameraManipulator.Sensitivity" (trackball size, not clamped here) and
    // "Viewer.CameraManipulator.MaxSpeed"; missing values give 0.
    CameraManipulator();

    const char *className() const override { return "Trackball"; }

    // Returns true when the event was used; FRAME events always return false.
    bool handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa) override;
    void getUsage(osg::ApplicationUsage &usage) const override;

    void setByMatrix(const osg::Matrixd &matrix) override;
    void setByInverseMatrix(const osg::Matrixd &matrix) override;
    osg::Matrixd getMatrix() const override;
    osg::Matrixd getInverseMatrix() const override;

    osgUtil::SceneView::FusionDistanceMode getFusionDistanceMode() const override;
    float getFusionDistanceValue() const override;

    void setNode(osg::Node *node) override;
    const osg::Node *getNode() const override;
    osg::Node *getNode() override;

    void home(double time) override;
    void home(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa) override;
    void init(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa) override;

    // Stores the size clamped to 0.1 ... 1.0; a clamped value is reported on OSG's notify
    // stream at WARN.
    void setTrackballSize(float size);
    float getTrackballSize() const { return trackballSize; }

    void setCenter(const osg::Vec3d &value) { center = value; }
    const osg::Vec3d &getCenter() const { return center; }
    void setDistance(double value) { distance = value; }
    double getDistance() const { return distance; }
    void setRotation(const osg::Quat &value) { rotation = value; }
    const osg::Quat &getRotation() const { return rotation; }

    // Moves the centre and the distance to the given values within duration seconds of
    // frames, easing in and out, and keeps the rotation; the first frame after the call
    // starts the move. A press, release, drag, wheel step or key, home and a new glide end it.
    void glideTo(const osg::Vec3d &targetCenter, double targetDistance, double duration);
    bool isGliding() const { return gliding; }

    bool isThrowing() const { return throwing; }
    double getForwardSpeed() const { return forwardSpeed; }
    double getSideSpeed() const { return sideSpeed; }
    double getVerticalSpeed() const { return verticalSpeed; }

    // Flying speed unit: a pressed key flies at twice this. Written by the viewer widget.
    double maxSpeed;

protected:
    ~CameraManipulator() override = default;

private:
    void addEvent(const osgGA::GUIEventAdapter &ea);
    void forgetEvents();
    bool mouseIsMoving() const;
    bool computeMovement();
    void frameStep(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa);
    void glideStep(double time, osgGA::GUIActionAdapter &aa);
    // Takes a mouse event as a press, release, drag or scroll step; always true.
    bool moveStep(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa);
    void toggleFirstPerson(osgGA::GUIActionAdapter &aa);
    void handleKeyDown(int key);
    void handleKeyUp(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa);
    // Eye, centre and up of the viewer camera's view (look distance 1); of this
    // manipulator's own view when the action adapter is not a view.
    void currentLookAt(osgGA::GUIActionAdapter &aa, osg::Vec3d &eye, osg::Vec3d &centre,
                       osg::Vec3d &up) const;
    void trackballRotation(osg::Vec3 &axis, float &angle, float x1, float y1, float x2,
                           float y2) const;
    static float projectToSphere(float r, float x, float y);
    void setFromLookAt(const osg::Vec3d &eye, const osg::Vec3d &lookCenter, const osg::Vec3d &up);

    osg::ref_ptr<const osgGA::GUIEventAdapter> previousEvent;
    osg::ref_ptr<const osgGA::GUIEventAdapter> latestEvent;
    osg::observer_ptr<osg::Node> node;
    double sceneRadius;
    double minimumZoomFactor;
    bool throwEnabled;
    bool throwing;
    double frameInterval;
    double previousFrameTime;
    osg::Vec3d center;
    osg::Quat rotation;
    double distance;
    float trackballSize;
    float wheelZoomStep;
    double forwardSpeed;
    double sideSpeed;
    double verticalSpeed;
    double decelerationFactor;
    bool sideDecelerating;
    bool forwardDecelerating;
    bool verticalDecelerating;
    double flyLastTime;
    double flyFrameTime;
    double savedDistance;
    App::ConfigStore *config;
    bool gliding = false;
    bool glideStartPending = false;
    double glideStart = 0.0;
    double glideDuration = 0.0;
    osg::Vec3d glideFromCenter;
    osg::Vec3d glideToCenter;
    double glideFromDistance = 0.0;
    double glideToDistance = 0.0;
};

} // namespace Vwr
