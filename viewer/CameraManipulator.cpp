/*
 * Orbit camera driven by mouse, wheel and keys. Its view is a centre, a rotation and a distance,
 * and getMatrix() and getInverseMatrix() are built from these three. handle() keeps the last two
 * mouse events, from which computeMovement() derives one step of turning, panning or zooming,
 * while arrow and page keys set flying speeds. FRAME events then advance what runs by itself, in
 * this order: a throw that repeats the last drag step, a glide started by glideTo(), and flight.
 * User input ends a glide, and going home ends both glide and throw.
 */
#include "viewer/CameraManipulator.h"

#include "app/ConfigStore.h"

#include <osg/ApplicationUsage>
#include <osg/BoundingSphere>
#include <osg/Camera>
#include <osg/Matrixd>
#include <osg/Notify>
#include <osgViewer/View>

#include <algorithm>
#include <cmath>

namespace Vwr {

namespace {

// Zooming out stops short of this distance, so the scene never shrinks to a dot.
const double maximumDistance = 10000.0;
// Two mouse events further apart than this (normalised units) are a jump, e.g. after the
// pointer left and re-entered the window, not a movement.
const float jumpLimit = 0.5f;
// A release this soon after the last drag step still counts as part of the movement.
const double throwReleaseDelay = 0.02;

} // namespace

// Starts with the eye one unit from a centre at the origin and with all flying speeds at 0.
// flyLastTime at 0 means that no frame has been seen yet, which frameStep() relies on.
CameraManipulator::CameraManipulator()
    : maxSpeed(0.0)
    , sceneRadius(1.0)
    , minimumZoomFactor(0.0)
    , throwEnabled(true)
    , throwing(false)
    , frameInterval(0.0)
    , previousFrameTime(0.0)
    , center(0.0, 0.0, 0.0)
    , rotation(0.0, 0.0, 0.0, 1.0)
    , distance(1.0)
    , trackballSize(0.0f)
    , wheelZoomStep(0.4f)
    , forwardSpeed(0.0)
    , sideSpeed(0.0)
    , verticalSpeed(0.0)
    , decelerationFactor(0.4f)
    , sideDecelerating(false)
    , forwardDecelerating(false)
    , verticalDecelerating(false)
    , flyLastTime(0.0)
    , flyFrameTime(0.0)
    , savedDistance(0.0)
    , config(App::ConfigStore::getInstance())
{
    trackballSize = App::toFiniteFloat(config->getValue("Viewer.CameraManipulator.Sensitivity"));
    maxSpeed = App::toFiniteFloat(config->getValue("Viewer.CameraManipulator.MaxSpeed"));
}

bool CameraManipulator::handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    using GEA = osgGA::GUIEventAdapter;

    // Frames drive throwing and flying even when an earlier handler used the event.
    if (ea.getEventType() == GEA::FRAME) {
        frameStep(ea, aa);
        return false;
    }
    if (ea.getHandled())
        return false;

    switch (ea.getEventType()) {
    case GEA::PUSH:
    case GEA::RELEASE:
    case GEA::DRAG:
    case GEA::SCROLL:
    case GEA::KEYDOWN:
        // The user takes the camera over.
        gliding = false;
        break;
    default:
        break;
    }

    switch (ea.getEventType()) {
    case GEA::PUSH:
        if (ea.getButtonMask() == GEA::MIDDLE_MOUSE_BUTTON) {
            toggleFirstPerson(aa);
            return true;
        }
        forgetEvents();
        return moveStep(ea, aa);
    case GEA::RELEASE:
        // No button is held any more, so this may start a throw. The release itself is not added
        // to the pair: the last two drag events stay in place for frameStep() to repeat. If the
        // pointer rested for more than throwReleaseDelay first, the pair is dropped and
        // mouseIsMoving() turns false.
        if (ea.getButtonMask() == 0) {
            if (!latestEvent.valid() || ea.getTime() - latestEvent->getTime() > throwReleaseDelay)
                forgetEvents();
            if (mouseIsMoving()) {
                if (computeMovement()) {
                    aa.requestRedraw();
                    aa.requestContinuousUpdate(true);
                    throwing = throwEnabled;
                }
                return true;
            }
        }
        // Reached when another button is still held or the pointer was at rest. Starting a new
        // pair keeps the next drag from being measured against a position from before the release.
        forgetEvents();
        return moveStep(ea, aa);
    case GEA::DRAG:
    case GEA::SCROLL:
        return moveStep(ea, aa);
    case GEA::MOVE:
        return false;
    case GEA::KEYDOWN:
        handleKeyDown(ea.getKey());
        return true;
    case GEA::KEYUP:
        handleKeyUp(ea, aa);
        return true;
    default:
        return false;
    }
}

// Applies one event at once. After forgetEvents() a push or release has no predecessor, so it
// moves nothing and only becomes the start of the next drag. Any throw ends here.
bool CameraManipulator::moveStep(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    addEvent(ea);
    if (computeMovement())
        aa.requestRedraw();
    aa.requestContinuousUpdate(false);
    throwing = false;
    return true;
}

// First person means distance 0, where eye and centre coincide and turning pivots about the eye.
// Moving the centre to the eye before zeroing the distance keeps the viewpoint in place.
void CameraManipulator::toggleFirstPerson(osgGA::GUIActionAdapter &aa)
{
    if (distance != 0.0) {
        savedDistance = distance;
        osg::Vec3d eye, lookCenter, up;
        currentLookAt(aa, eye, lookCenter, up);
        center = eye;
        distance = 0.0;
    } else {
        // The centre stays, so the eye steps back along the view direction.
        distance = savedDistance;
    }
}

// Sets a constant speed that frameStep() applies until the key is released. Clearing the
// decelerating flag matters when a key is pressed again while the last flight is still fading, as
// the new speed would otherwise shrink at once.
void CameraManipulator::handleKeyDown(int key)
{
    using GEA = osgGA::GUIEventAdapter;
    switch (key) {
    case GEA::KEY_Up:
        forwardSpeed = 2 * maxSpeed;
        forwardDecelerating = false;
        break;
    case GEA::KEY_Down:
        forwardSpeed = -2 * maxSpeed;
        forwardDecelerating = false;
        break;
    case GEA::KEY_Right:
        sideSpeed = 2 * maxSpeed;
        sideDecelerating = false;
        break;
    case GEA::KEY_Left:
        sideSpeed = -2 * maxSpeed;
        sideDecelerating = false;
        break;
    case GEA::KEY_Page_Up:
        verticalSpeed = 2 * maxSpeed;
        verticalDecelerating = false;
        break;
    case GEA::KEY_Page_Down:
        verticalSpeed = -2 * maxSpeed;
        verticalDecelerating = false;
        break;
    default:
        break;
    }
}

void CameraManipulator::handleKeyUp(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    using GEA = osgGA::GUIEventAdapter;
    switch (ea.getKey()) {
    case GEA::KEY_Space:
        forgetEvents();
        distance = 1.0;
        throwing = false;
        home(ea, aa);
        aa.requestRedraw();
        aa.requestContinuousUpdate(false);
        // home() leaves the flying speeds alone, so without this a flight under way would carry
        // the camera off the home view on the next frame.
        forwardSpeed = sideSpeed = verticalSpeed = 0.0;
        break;
    case GEA::KEY_Left:
    case GEA::KEY_Right:
        sideDecelerating = true;
        break;
    case GEA::KEY_Up:
    case GEA::KEY_Down:
        forwardDecelerating = true;
        break;
    case GEA::KEY_Page_Up:
    case GEA::KEY_Page_Down:
        verticalDecelerating = true;
        break;
    default:
        break;
    }
}

void CameraManipulator::frameStep(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    const double t = ea.getTime();
    // Set before computeMovement() runs, which uses it to scale a thrown step to the length of
    // this frame.
    frameInterval = t - previousFrameTime;
    previousFrameTime = t;

    if (throwing && throwEnabled && computeMovement())
        aa.requestRedraw();
    if (gliding)
        glideStep(t, aa);

    // The first frame has no predecessor, so it gets a flying time of 0 and not the whole clock
    // value, which would make the camera leap.
    if (flyLastTime == 0.0) {
        flyLastTime = t;
        flyFrameTime = 0.0;
    } else {
        flyFrameTime = t - flyLastTime;
        flyLastTime = t;
    }

    osg::Vec3d eye, lookCenter, up;
    currentLookAt(aa, eye, lookCenter, up);
    // currentLookAt() puts lookCenter one unit ahead of the eye, so this is a unit vector and
    // forwardSpeed means scene units per second, whatever the orbit distance.
    const osg::Vec3d look = lookCenter - eye;
    const osg::Matrixd rotationMatrix(rotation);
    const osg::Vec3d side(rotationMatrix(0, 0), rotationMatrix(0, 1), rotationMatrix(0, 2));

    // Moving the centre moves the eye with it, as the eye is derived from the centre. With all
    // speeds at 0 the centre stays exactly equal, which CameraFitter depends on: it compares
    // centres exactly to detect that the user moved the camera.
    center += (look * forwardSpeed + side * sideSpeed + up * verticalSpeed) * flyFrameTime;

    // The factor applies per frame, not per second: with 0.4, a speed of 10 becomes 4, then 1.6,
    // then 0.64. The current frame has already moved at the undiminished speed.
    if (sideDecelerating)
        sideSpeed *= decelerationFactor;
    if (forwardDecelerating)
        forwardSpeed *= decelerationFactor;
    if (verticalDecelerating)
        verticalSpeed *= decelerationFactor;
}

// Starts from the present view, so a call during a glide carries on from where the camera is. The
// rotation is not part of a glide. The clock starts at the next frame, so a wait before that frame
// does not shorten the movement.
void CameraManipulator::glideTo(const osg::Vec3d &targetCenter, double targetDistance,
                                double duration)
{
    glideFromCenter = center;
    glideFromDistance = distance;
    glideToCenter = targetCenter;
    glideToDistance = targetDistance;
    glideDuration = duration;
    glideStartPending = true;
    gliding = true;
    throwing = false;
}

void CameraManipulator::glideStep(double time, osgGA::GUIActionAdapter &aa)
{
    if (glideStartPending) {
        glideStart = time;
        glideStartPending = false;
    }
    // A duration of 0 or less gives s = 1, so the camera arrives in a single step.
    const double s =
        glideDuration > 0.0 ? std::clamp((time - glideStart) / glideDuration, 0.0, 1.0) : 1.0;
    // Slow at both ends: s = 0.25 gives about 0.16 and s = 0.5 gives 0.5. At that halfway point a
    // glide from distance 10 to 1000 is at 100, where a linear one would be at 505.
    const double eased = s * s * (3.0 - 2.0 * s);
    center = glideFromCenter + (glideToCenter - glideFromCenter) * eased;
    // Distances change by factors: a glide from 10 to 1000 should not rush through the
    // near part.
    if (glideFromDistance > 0.0 && glideToDistance > 0.0)
        distance = glideFromDistance * std::pow(glideToDistance / glideFromDistance, eased);
    else
        distance = glideFromDistance + (glideToDistance - glideFromDistance) * eased;
    // Lands on the exact targets, free of the rounding that the interpolation and std::pow may
    // leave.
    if (s >= 1.0) {
        center = glideToCenter;
        distance = glideToDistance;
        gliding = false;
    }
    aa.requestRedraw();
}

// Reads the view from the camera's own matrix when aa is a viewer's view, and otherwise from this
// manipulator's state. The camera's matrix can be older than center, rotation and distance if
// these have changed since it was last updated.
void CameraManipulator::currentLookAt(osgGA::GUIActionAdapter &aa, osg::Vec3d &eye,
                                      osg::Vec3d &lookCenter, osg::Vec3d &up) const
{
    auto *view = dynamic_cast<osgViewer::View *>(&aa);
    if (view && view->getCamera())
        view->getCamera()->getViewMatrixAsLookAt(eye, lookCenter, up, 1.0);
    else
        getInverseMatrix().getLookAt(eye, lookCenter, up, 1.0);
}

void CameraManipulator::getUsage(osg::ApplicationUsage &usage) const
{
    usage.addKeyboardMouseBinding("Trackball: Space", "Reset the viewing position to home");
    usage.addKeyboardMouseBinding("Trackball: +", "When in stereo, increase the fusion distance");
    usage.addKeyboardMouseBinding("Trackball: -", "When in stereo, reduce the fusion distance");
}

// A matrix holds no orbit distance, so the current one is kept and the centre is placed that far
// in front of the eye. With distance 10 and an unrotated eye at (0, 0, 50), the centre becomes (0,
// 0, 40).
void CameraManipulator::setByMatrix(const osg::Matrixd &matrix)
{
    center = osg::Vec3d(0.0, 0.0, -distance) * matrix;
    rotation = matrix.getRotate();
}

void CameraManipulator::setByInverseMatrix(const osg::Matrixd &matrix)
{
    setByMatrix(osg::Matrixd::inverse(matrix));
}

// Camera to world, read left to right: step back by distance along the camera's z axis, turn, then
// move to the centre. The translation part is therefore the eye position, which CameraFitter reads
// with getTrans(). getInverseMatrix() undoes the same steps in reverse, so the two must change
// together.
osg::Matrixd CameraManipulator::getMatrix() const
{
    return osg::Matrixd::translate(0.0, 0.0, distance) * osg::Matrixd::rotate(rotation)
           * osg::Matrixd::translate(center);
}

osg::Matrixd CameraManipulator::getInverseMatrix() const
{
    return osg::Matrixd::translate(-center) * osg::Matrixd::rotate(rotation.inverse())
           * osg::Matrixd::translate(0.0, 0.0, -distance);
}

osgUtil::SceneView::FusionDistanceMode CameraManipulator::getFusionDistanceMode() const
{
    return osgUtil::SceneView::USE_FUSION_DISTANCE_VALUE;
}

// Puts the stereo fusion plane at the orbit centre.
float CameraManipulator::getFusionDistanceValue() const
{
    return static_cast<float>(distance);
}

// The radius is measured once, here, and feeds the lower zoom limit in computeMovement(). A null
// node keeps the previous radius.
void CameraManipulator::setNode(osg::Node *value)
{
    node = value;
    if (node.valid())
        sceneRadius = node->getBound().radius();
    if (getAutoComputeHomePosition())
        KeySwitchMatrixManipulator::computeHomePosition();
}

const osg::Node *CameraManipulator::getNode() const
{
    return node.get();
}

osg::Node *CameraManipulator::getNode()
{
    return node.get();
}

// With automatic computing on, the home position is derived anew on each call. CameraFitter passes
// false to setHomePosition(), which turns that off so its fitted view survives. Throw and glide
// are stopped because the next frame would otherwise move the camera away again.
void CameraManipulator::home(double /*time*/)
{
    if (getAutoComputeHomePosition())
        KeySwitchMatrixManipulator::computeHomePosition();
    setFromLookAt(osg::Vec3f(_homeEye), osg::Vec3f(_homeCenter), osg::Vec3f(_homeUp));
    throwing = false;
    gliding = false;
}

void CameraManipulator::home(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    home(ea.getTime());
    aa.requestRedraw();
    aa.requestContinuousUpdate(false);
}

void CameraManipulator::init(const osgGA::GUIEventAdapter & /*ea*/,
                             osgGA::GUIActionAdapter & /*aa*/)
{
    forgetEvents();
}

void CameraManipulator::setTrackballSize(float size)
{
    trackballSize = size;
    const float minimum = 0.1f;
    const float maximum = 1.0f;
    if (minimum > trackballSize) {
        OSG_NOTIFY(osg::WARN) << "Warning: "
                              << "CameraManipulator::setTrackballSize(float)"
                              << " of " << trackballSize
                              << " is below permitted minimum, clampping to " << minimum << "."
                              << std::endl;
        trackballSize = minimum;
    } else if (trackballSize > maximum) {
        OSG_NOTIFY(osg::WARN) << "Warning: "
                              << "CameraManipulator::setTrackballSize(float)"
                              << " of " << trackballSize
                              << " is above permitted maximum, clampping to " << maximum << "."
                              << std::endl;
        trackballSize = maximum;
    }
}

void CameraManipulator::addEvent(const osgGA::GUIEventAdapter &ea)
{
    previousEvent = latestEvent;
    latestEvent = &ea;
}

void CameraManipulator::forgetEvents()
{
    previousEvent = nullptr;
    latestEvent = nullptr;
}

// True when the last step was faster than 0.1 normalised units per second: events 0.01 s apart
// must lie more than 0.001 apart.
bool CameraManipulator::mouseIsMoving() const
{
    if (!previousEvent.valid() || !latestEvent.valid())
        return false;
    const float dx = latestEvent->getXnormalized() - previousEvent->getXnormalized();
    const float dy = latestEvent->getYnormalized() - previousEvent->getYnormalized();
    const float len = std::sqrt(dx * dx + dy * dy);
    const double dt = latestEvent->getTime() - previousEvent->getTime();
    return len > dt * 0.1;
}

// Turns the stored events into one change of the view and returns whether a redraw is due. A wheel
// event stands alone, while a drag needs two events. Since the pair is left untouched, frameStep()
// can call this again on each frame of a throw.
bool CameraManipulator::computeMovement()
{
    using GEA = osgGA::GUIEventAdapter;
    if (!latestEvent.valid())
        return false;

    float dx = 0.0f;
    float dy = 0.0f;
    unsigned int buttonMask = 0;
    const bool scrolling = latestEvent->getEventType() == GEA::SCROLL;
    if (scrolling) {
        switch (latestEvent->getScrollingMotion()) {
        case GEA::SCROLL_UP:
            dy = -wheelZoomStep;
            break;
        case GEA::SCROLL_DOWN:
            dy = wheelZoomStep;
            break;
        case GEA::SCROLL_2D:
            dx = latestEvent->getScrollingDeltaX()
                 / ((latestEvent->getXmax() - latestEvent->getXmin()) * 0.5f) * wheelZoomStep;
            dy = latestEvent->getScrollingDeltaY()
                 / ((latestEvent->getYmax() - latestEvent->getYmin()) * 0.5f) * wheelZoomStep;
            break;
        default:
            break;
        }
    } else {
        if (!previousEvent.valid())
            return false;
        dx = latestEvent->getXnormalized() - previousEvent->getXnormalized();
        dy = latestEvent->getYnormalized() - previousEvent->getYnormalized();
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len > jumpLimit || len == 0.0f)
            return false;
        // The buttons held when the step began decide what it does.
        buttonMask = previousEvent->getButtonMask();
    }

    // A throw repeats the drag at its original speed whatever the frame rate: if the two events
    // were 0.01 s apart and the frame took 0.02 s, the step is doubled.
    double throwScale = 1.0;
    if (throwing && previousEvent.valid() && latestEvent.valid())
        throwScale = frameInterval / (latestEvent->getTime() - previousEvent->getTime());

    if (scrolling) {
        // Zooming is multiplicative: with a step of 0.4, distance 100 becomes 60 on scrolling up
        // or 140 on scrolling down. A result at or beyond maximumDistance is refused, not clamped,
        // so 8000 stays 8000 instead of becoming 11200. In first person the distance is 0 and the
        // wheel changes nothing.
        const double scale = 1.0 + dy * throwScale;
        if (minimumZoomFactor * sceneRadius < distance * scale) {
            const double candidate = distance * scale;
            if (candidate < maximumDistance)
                distance = candidate;
        }
        return true;
    }

    if (buttonMask == GEA::RIGHT_MOUSE_BUTTON) {
        osg::Vec3 axis;
        float angle = 0.0f;
        trackballRotation(axis, angle, previousEvent->getXnormalized(),
                          previousEvent->getYnormalized(), latestEvent->getXnormalized(),
                          latestEvent->getYnormalized());
        const osg::Quat q(angle * throwScale, axis);
        // The axis from trackballRotation() is in world space, so the new turn is applied after
        // the existing rotation.
        rotation = rotation * q;
        return true;
    }
    if (buttonMask == (GEA::LEFT_MOUSE_BUTTON | GEA::RIGHT_MOUSE_BUTTON)) {
        // Panning grows with the distance, so the scene follows the pointer at a similar pace near
        // and far. The minus sign moves the centre against the pointer: at distance 10, a drag of
        // 0.1 to the right shifts it 0.3 units to the camera's left.
        const double scale = -0.3f * distance * throwScale;
        const osg::Vec3d dv(dx * scale, dy * scale, 0.0);
        center += dv * osg::Matrixd(rotation);
        return true;
    }
    return false;
}

// Lifts both pointer positions onto a virtual ball in front of the viewer and turns about the axis
// perpendicular to both. Half the chord over the radius is the sine of half the angle between
// them, and that half angle is the result. The clamp keeps std::asin defined when the points lie
// far apart.
void CameraManipulator::trackballRotation(osg::Vec3 &axis, float &angle, float x1, float y1,
                                          float x2, float y2) const
{
    const osg::Matrixd rotationMatrix(rotation);
    const osg::Vec3 uv = osg::Vec3(0.0f, 1.0f, 0.0f) * rotationMatrix;
    const osg::Vec3 sv = osg::Vec3(1.0f, 0.0f, 0.0f) * rotationMatrix;
    const osg::Vec3 lv = osg::Vec3(0.0f, 0.0f, -1.0f) * rotationMatrix;

    const float r = trackballSize;
    const osg::Vec3 p1 = sv * x1 + uv * y1 - lv * projectToSphere(r, x1, y1);
    const osg::Vec3 p2 = sv * x2 + uv * y2 - lv * projectToSphere(r, x2, y2);

    axis = p2 ^ p1;
    axis.normalize();

    float t = (p2 - p1).length() / (2.0f * r);
    t = std::clamp(t, -1.0f, 1.0f);
    angle = std::asin(t);
}

// Height of the ball above a pointer position: a sphere near the middle, a hyperbola further out,
// so positions off the ball still have a height. They meet without a step at r / sqrt(2): for r =
// 1 both give about 0.707 there.
float CameraManipulator::projectToSphere(float r, float x, float y)
{
    const float d = std::sqrt(x * x + y * y);
    if (d < r * 0.70710678118654752440f)
        return std::sqrt(r * r - d * d);
    // Only a trackball of size 0 (settings not applied yet) gets here with the pointer at
    // the centre; 0 keeps the rotation finite.
    if (d == 0.0f)
        return 0.0f;
    const float t = r / 1.41421356237309504880f;
    return t * t / d;
}

// Builds the view rotation from the side, up and backward axes, then inverts it because rotation
// maps camera to world. An eye at (0, 0, 10) looking at the origin with y up gives no rotation and
// distance 10. The eye must differ from lookCenter and up must not be parallel to the line of
// sight, or the cross products leave no usable axes.
void CameraManipulator::setFromLookAt(const osg::Vec3d &eye, const osg::Vec3d &lookCenter,
                                      const osg::Vec3d &up)
{
    const osg::Vec3d lv = lookCenter - eye;
    osg::Vec3d f = lv;
    f.normalize();
    osg::Vec3d s = f ^ up;
    s.normalize();
    osg::Vec3d u = s ^ f;
    u.normalize();

    const osg::Matrixd matrix(s[0], u[0], -f[0], 0.0, s[1], u[1], -f[1], 0.0, s[2], u[2], -f[2],
                              0.0, 0.0, 0.0, 0.0, 1.0);
    center = lookCenter;
    distance = lv.length();
    rotation = matrix.getRotate().inverse();
}

} // namespace Vwr
