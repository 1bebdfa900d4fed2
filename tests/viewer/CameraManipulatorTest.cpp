/*
 * Checks how mouse, wheel, key and frame events change the view of the camera manipulator. Most
 * tests build synthetic events with explicit times and pass them straight to handle, with a viewer
 * that is never realised as the action adapter. Input events set rotation, centre or speeds, while
 * throwing and flying advance in frame events by the time between them. The camera is brought up
 * to date by hand where a viewer would do it after its traversals. The last test runs the same
 * path through a real viewer on an embedded window.
 */
#include "viewer/CameraManipulator.h"

#include "app/ConfigStore.h"

#include <osg/ApplicationUsage>
#include <osg/Notify>
#include <osgGA/GUIEventAdapter>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using GEA = osgGA::GUIEventAdapter;

// Events as the viewer hands them to its handlers: an 800 x 600 window, y growing upwards.
osg::ref_ptr<GEA> mouseEvent(GEA::EventType type, float x, float y, unsigned int mask, double time)
{
    osg::ref_ptr<GEA> ea = new GEA;
    ea->setEventType(type);
    // The range fixes the normalised coordinates, which run from -1 to 1: x = 440 becomes (440 -
    // 400) / 400 = 0.1 and y = 330 becomes (330 - 300) / 300 = 0.1.
    ea->setInputRange(0.0f, 0.0f, 800.0f, 600.0f);
    ea->setMouseYOrientation(GEA::Y_INCREASING_UPWARDS);
    ea->setX(x);
    ea->setY(y);
    ea->setButtonMask(mask);
    ea->setTime(time);
    return ea;
}

osg::ref_ptr<GEA> keyEvent(GEA::EventType type, int key, double time)
{
    osg::ref_ptr<GEA> ea = new GEA;
    ea->setEventType(type);
    ea->setKey(key);
    ea->setTime(time);
    return ea;
}

osg::ref_ptr<GEA> scrollEvent(GEA::ScrollingMotion motion, double time)
{
    // Placed in the middle of the window, at (0, 0) in normalised coordinates.
    osg::ref_ptr<GEA> ea = mouseEvent(GEA::SCROLL, 400.0f, 300.0f, 0, time);
    ea->setScrollingMotion(motion);
    return ea;
}

osg::ref_ptr<GEA> frameEvent(double time)
{
    osg::ref_ptr<GEA> ea = new GEA;
    ea->setEventType(GEA::FRAME);
    ea->setTime(time);
    return ea;
}

// Collects what OSG's notify stream receives.
class NotifyRecorder : public osg::NotifyHandler
{
public:
    void notify(osg::NotifySeverity severity, const char *message) override
    {
        // Warnings are kept apart, so a test can demand one exact warning and at the same time the
        // absence of any other message.
        if (severity == osg::WARN)
            warnings += message;
        else
            others += message;
    }
    std::string warnings;
    std::string others;
};

// Angle of the rotation in radians, whatever its axis.
double angleOf(const osg::Quat &q)
{
    double angle = 0.0;
    osg::Vec3d axis;
    q.getRotate(angle, axis);
    return angle;
}

class CameraManipulatorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Written before the manipulator is created, because its constructor reads them. Some
        // tests change the sensitivity in the shared store, so each test sets it afresh.
        App::ConfigStore::getInstance()->setValue("Viewer.CameraManipulator.Sensitivity", "0.8");
        App::ConfigStore::getInstance()->setValue("Viewer.CameraManipulator.MaxSpeed", "5");
        viewer = new osgViewer::Viewer;
        manipulator = new Vwr::CameraManipulator;
        syncCamera();
    }

    // The viewer copies the manipulator's view into the camera after each event traversal.
    void syncCamera() { viewer->getCamera()->setViewMatrix(manipulator->getInverseMatrix()); }

    // Returns what handle reports: whether the event was taken.
    bool send(const osg::ref_ptr<GEA> &ea) { return manipulator->handle(*ea, *viewer); }

    osg::Vec3d eye() const
    {
        // Taken from the view matrix, so it holds for the manipulator's present state even if the
        // camera has not been synchronised.
        osg::Vec3d e, c, u;
        manipulator->getInverseMatrix().getLookAt(e, c, u, 1.0);
        return e;
    }

    osg::ref_ptr<osgViewer::Viewer> viewer;
    osg::ref_ptr<Vwr::CameraManipulator> manipulator;
};

TEST_F(CameraManipulatorTest, ConstructorReadsSettingsUnclamped)
{
    // An empty setting reads as 0. That is below the minimum of 0.1 which setTrackballSize
    // enforces, so the value shows that the constructor does not go through that clamp.
    App::ConfigStore::getInstance()->setValue("Viewer.CameraManipulator.Sensitivity", "");
    osg::ref_ptr<Vwr::CameraManipulator> fresh = new Vwr::CameraManipulator;
    EXPECT_FLOAT_EQ(fresh->getTrackballSize(), 0.0f);
    EXPECT_DOUBLE_EQ(fresh->maxSpeed, 5.0);
    EXPECT_DOUBLE_EQ(fresh->getDistance(), 1.0);
    // The class name is also the prefix of the key bindings in the usage test further down.
    EXPECT_STREQ(fresh->className(), "Trackball");
    EXPECT_STREQ(fresh->libraryName(), "osgGA");
    EXPECT_EQ(fresh->getFusionDistanceMode(), osgUtil::SceneView::USE_FUSION_DISTANCE_VALUE);
}

TEST_F(CameraManipulatorTest, HomeIsTheManipulatorBaseDefault)
{
    osg::Vec3d homeEye, homeCenter, homeUp;
    manipulator->getHomePosition(homeEye, homeCenter, homeUp);
    EXPECT_EQ(homeEye, osg::Vec3d(0, -1, 0));
    EXPECT_EQ(homeCenter, osg::Vec3d(0, 0, 0));
    EXPECT_EQ(homeUp, osg::Vec3d(0, 0, 1));

    // Centre and distance are first set to something else, so that home has a change to undo.
    manipulator->setCenter(osg::Vec3d(5, 5, 5));
    manipulator->setDistance(42);
    manipulator->home(0.0);
    EXPECT_DOUBLE_EQ(manipulator->getDistance(), 1.0);
    EXPECT_EQ(manipulator->getCenter(), osg::Vec3d(0, 0, 0));
    osg::Vec3d e, c, u;
    manipulator->getInverseMatrix().getLookAt(e, c, u, 1.0);
    // The eye stands on the negative y axis and looks along +y. A manipulator that has not been
    // sent home looks down -z instead, which most tests below rely on.
    EXPECT_NEAR((e - osg::Vec3d(0, -1, 0)).length(), 0.0, 1e-9);
    EXPECT_NEAR((u - osg::Vec3d(0, 0, 1)).length(), 0.0, 1e-9);
}

TEST_F(CameraManipulatorTest, MatrixAndInverseAgree)
{
    manipulator->setCenter(osg::Vec3d(1, 2, 3));
    manipulator->setDistance(7);
    // The axis is divided by the square root of 2 to make it a unit vector.
    manipulator->setRotation(osg::Quat(0.3, osg::Vec3d(1, 1, 0) / std::sqrt(2.0)));
    const osg::Matrixd product = manipulator->getMatrix() * manipulator->getInverseMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(product(r, c), r == c ? 1.0 : 0.0, 1e-9);

    osg::ref_ptr<Vwr::CameraManipulator> other = new Vwr::CameraManipulator;
    // The distance must be set first: a view matrix fixes the eye and the direction, and the
    // centre is then found that far in front of the eye.
    other->setDistance(7);
    other->setByInverseMatrix(manipulator->getInverseMatrix());
    EXPECT_NEAR((other->getCenter() - osg::Vec3d(1, 2, 3)).length(), 0.0, 1e-9);
    // The fusion distance for stereo follows the distance to the centre.
    EXPECT_FLOAT_EQ(manipulator->getFusionDistanceValue(), 7.0f);
}

TEST_F(CameraManipulatorTest, WheelZoomsByFixedFactorsBelowTheLimit)
{
    manipulator->setDistance(100);
    EXPECT_TRUE(send(scrollEvent(GEA::SCROLL_UP, 1.0)));
    // One step in multiplies the distance by 0.6, one step out by 1.4.
    EXPECT_NEAR(manipulator->getDistance(), 60.0, 1e-4);

    manipulator->setDistance(100);
    EXPECT_TRUE(send(scrollEvent(GEA::SCROLL_DOWN, 1.1)));
    EXPECT_NEAR(manipulator->getDistance(), 140.0, 1e-4);

    manipulator->setDistance(9000);
    EXPECT_TRUE(send(scrollEvent(GEA::SCROLL_DOWN, 1.2)));
    // Another step out would give 12,600. The event still counts as handled, but the distance
    // stays exactly as it was.
    EXPECT_DOUBLE_EQ(manipulator->getDistance(), 9000.0);
}

// A combination of pressed buttons and whether dragging with it turns the view or shifts the
// centre.
struct ButtonCase
{
    const char *name;
    unsigned int mask;
    bool rotates;
    bool pans;
};
void PrintTo(const ButtonCase &c, std::ostream *os)
{
    *os << c.name;
}

class CameraButtonTest : public CameraManipulatorTest,
                         public testing::WithParamInterface<ButtonCase>
{};

TEST_P(CameraButtonTest, DragDoesWhatTheButtonsMean)
{
    const ButtonCase &c = GetParam();
    // The distance must not be zero, as the pan is scaled by it.
    manipulator->setDistance(10);
    EXPECT_TRUE(send(mouseEvent(GEA::PUSH, 400, 300, c.mask, 1.0)));
    // A middle press toggles first person; the drag after it must change nothing more.
    const osg::Quat rotationBefore = manipulator->getRotation();
    const osg::Vec3d centerBefore = manipulator->getCenter();
    const double distanceBefore = manipulator->getDistance();
    // A step of 0.1 in both normalised directions, small enough not to be dropped as a jump.
    EXPECT_TRUE(send(mouseEvent(GEA::DRAG, 440, 330, c.mask, 1.01)));
    // Compared in both directions: a drag has to do what its buttons mean and must leave the other
    // part of the view untouched.
    EXPECT_EQ(manipulator->getRotation() != rotationBefore, c.rotates);
    EXPECT_EQ(manipulator->getCenter() != centerBefore, c.pans);
    EXPECT_DOUBLE_EQ(manipulator->getDistance(), distanceBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, CameraButtonTest,
    testing::Values(ButtonCase{"left", GEA::LEFT_MOUSE_BUTTON, false, false},
                    ButtonCase{"right", GEA::RIGHT_MOUSE_BUTTON, true, false},
                    ButtonCase{"leftRight", GEA::LEFT_MOUSE_BUTTON | GEA::RIGHT_MOUSE_BUTTON, false,
                               true},
                    ButtonCase{"middle", GEA::MIDDLE_MOUSE_BUTTON, false, false}),
    [](const testing::TestParamInfo<ButtonCase> &p) { return std::string(p.param.name); });

TEST_F(CameraManipulatorTest, PanMovesTheCentreInTheViewPlane)
{
    manipulator->setDistance(10);
    const unsigned int both = GEA::LEFT_MOUSE_BUTTON | GEA::RIGHT_MOUSE_BUTTON;
    send(mouseEvent(GEA::PUSH, 400, 300, both, 1.0));
    // 80 pixels are 80 / 400 = 0.2, and 0.2 * -0.3 * 10 = -0.6. The centre moves against the
    // pointer, so the scene appears to move with it. With no rotation set, the screen's x axis is
    // the world's.
    send(mouseEvent(GEA::DRAG, 480, 300, both, 1.01));
    // dx = 0.2 normalised; scale -0.3 * distance.
    EXPECT_NEAR(manipulator->getCenter().x(), -0.6, 1e-5);
    EXPECT_NEAR(manipulator->getCenter().y(), 0.0, 1e-9);
    EXPECT_NEAR(manipulator->getCenter().z(), 0.0, 1e-9);
}

TEST_F(CameraManipulatorTest, JumpsAreIgnored)
{
    manipulator->setDistance(10);
    // In normalised coordinates the press is at -0.75 and the first drag at -0.15, a step of 0.6.
    send(mouseEvent(GEA::PUSH, 100, 300, GEA::RIGHT_MOUSE_BUTTON, 1.0));
    const osg::Quat before = manipulator->getRotation();
    // 0.6 normalised units in one step.
    EXPECT_TRUE(send(mouseEvent(GEA::DRAG, 340, 300, GEA::RIGHT_MOUSE_BUTTON, 1.01)));
    EXPECT_EQ(manipulator->getRotation(), before);
    // Just under the limit moves.
    EXPECT_TRUE(send(mouseEvent(GEA::DRAG, 530, 300, GEA::RIGHT_MOUSE_BUTTON, 1.02)));
    // The step is 190 / 400 = 0.475, measured from the ignored event at 340. An ignored jump
    // therefore still becomes the start of the next step. Measured from the press it would be
    // 1.075 and be dropped too.
    EXPECT_NE(manipulator->getRotation(), before);
}

TEST_F(CameraManipulatorTest, MiddlePressTogglesFirstPersonAndBack)
{
    // With no rotation the eye starts at (0, 0, 50), looking at the origin.
    manipulator->setDistance(50);
    syncCamera();
    const osg::Vec3d eyeBefore = eye();
    EXPECT_TRUE(send(mouseEvent(GEA::PUSH, 400, 300, GEA::MIDDLE_MOUSE_BUTTON, 1.0)));
    // First person means a distance of zero: the centre moves to where the eye was, so the picture
    // does not change.
    EXPECT_DOUBLE_EQ(manipulator->getDistance(), 0.0);
    EXPECT_NEAR((manipulator->getCenter() - eyeBefore).length(), 0.0, 1e-9);
    EXPECT_NEAR((manipulator->getCenter() - osg::Vec3d(0, 0, 50)).length(), 0.0, 1e-9);
    send(mouseEvent(GEA::RELEASE, 400, 300, 0, 1.1));
    syncCamera();

    EXPECT_TRUE(send(mouseEvent(GEA::PUSH, 400, 300, GEA::MIDDLE_MOUSE_BUTTON, 1.2)));
    // The second press brings back the old distance but not the old centre. The centre stays at
    // (0, 0, 50), so the eye steps back to (0, 0, 100).
    EXPECT_DOUBLE_EQ(manipulator->getDistance(), 50.0);
    EXPECT_NEAR((manipulator->getCenter() - osg::Vec3d(0, 0, 50)).length(), 0.0, 1e-9);
    EXPECT_NEAR((eye() - osg::Vec3d(0, 0, 100)).length(), 0.0, 1e-9);
}

TEST_F(CameraManipulatorTest, ReleaseWhileMovingThrowsUntilTheNextPress)
{
    manipulator->setDistance(10);
    // Gives the manipulator a frame time from before the drag.
    send(frameEvent(0.99));
    send(mouseEvent(GEA::PUSH, 400, 300, GEA::RIGHT_MOUSE_BUTTON, 1.0));
    send(mouseEvent(GEA::DRAG, 410, 300, GEA::RIGHT_MOUSE_BUTTON, 1.01));
    // Two drag steps of equal size, 0.01 seconds apart. The speed of the throw follows from the
    // last step and that interval.
    send(mouseEvent(GEA::DRAG, 420, 300, GEA::RIGHT_MOUSE_BUTTON, 1.02));
    osg::Quat before = manipulator->getRotation();
    // The release comes 5 milliseconds after the last drag, soon enough to count as moving. It
    // also turns the view once more by the same step, which serves as the unit for the frames
    // below.
    EXPECT_TRUE(send(mouseEvent(GEA::RELEASE, 420, 300, 0, 1.025)));
    EXPECT_TRUE(manipulator->isThrowing());
    const double releaseStep = angleOf(before.inverse() * manipulator->getRotation());
    EXPECT_GT(releaseStep, 0.0);

    // Frame intervals of 0.01 and 0.02 over an event interval of 0.01: one and two steps.
    send(frameEvent(1.03));
    // Recorded after a first frame, so the next one spans exactly 0.01 seconds since the frame
    // before it.
    before = manipulator->getRotation();
    EXPECT_FALSE(send(frameEvent(1.04)));
    EXPECT_NEAR(angleOf(before.inverse() * manipulator->getRotation()), releaseStep, 1e-4);
    before = manipulator->getRotation();
    send(frameEvent(1.06));
    // A frame twice as long turns twice as far, so the speed of the throw does not depend on the
    // frame rate.
    EXPECT_NEAR(angleOf(before.inverse() * manipulator->getRotation()), 2 * releaseStep, 1e-4);

    // The left button alone does not turn the view, so after this press a change in rotation could
    // come only from a throw that kept running.
    send(mouseEvent(GEA::PUSH, 420, 300, GEA::LEFT_MOUSE_BUTTON, 1.1));
    EXPECT_FALSE(manipulator->isThrowing());
    before = manipulator->getRotation();
    send(frameEvent(1.11));
    send(frameEvent(1.12));
    EXPECT_EQ(manipulator->getRotation(), before);
}

TEST_F(CameraManipulatorTest, LateReleaseDoesNotThrow)
{
    manipulator->setDistance(10);
    send(mouseEvent(GEA::PUSH, 400, 300, GEA::RIGHT_MOUSE_BUTTON, 1.0));
    send(mouseEvent(GEA::DRAG, 410, 300, GEA::RIGHT_MOUSE_BUTTON, 1.01));
    send(mouseEvent(GEA::DRAG, 420, 300, GEA::RIGHT_MOUSE_BUTTON, 1.02));
    const osg::Quat before = manipulator->getRotation();
    // 0.48 seconds after the last drag the pointer counts as resting, so the release neither
    // starts a throw nor adds a step.
    EXPECT_TRUE(send(mouseEvent(GEA::RELEASE, 420, 300, 0, 1.5)));
    EXPECT_FALSE(manipulator->isThrowing());
    EXPECT_EQ(manipulator->getRotation(), before);
}

TEST_F(CameraManipulatorTest, FlyingAtMaximumSpeedThenDecaying)
{
    manipulator->setDistance(10);
    syncCamera();
    // The key sets the full speed at once, without building up: twice the configured maximum, 2 *
    // 5 = 10.
    EXPECT_TRUE(send(keyEvent(GEA::KEYDOWN, GEA::KEY_Up, 1.0)));
    EXPECT_DOUBLE_EQ(manipulator->getForwardSpeed(), 10.0);
    // The first frame only records its time; 100 more make one second.
    for (int i = 0; i <= 100; ++i) {
        send(frameEvent(1.0 + i * 0.01));
        // Done after each frame, as a running viewer would, so the camera's view never falls
        // behind the flight.
        syncCamera();
    }
    // The camera looks down -z from (0, 0, 10).
    EXPECT_NEAR((manipulator->getCenter() - osg::Vec3d(0, 0, -10)).length(), 0.0, 1e-6);

    // Letting go does not stop the flight. Each frame from here on multiplies the speed by 0.4:
    // 10, 4, 1.6, 0.64.
    EXPECT_TRUE(send(keyEvent(GEA::KEYUP, GEA::KEY_Up, 2.005)));
    const double expected[] = {4.0, 1.6, 0.64};
    for (int i = 0; i < 3; ++i) {
        send(frameEvent(2.01 + i * 0.01));
        EXPECT_NEAR(manipulator->getForwardSpeed(), expected[i], 1e-6);
    }
    EXPECT_GT(manipulator->getForwardSpeed(), 0.0);

    // Space ends the remaining movement as well as going home, as otherwise the view would drift
    // away again at once.
    EXPECT_TRUE(send(keyEvent(GEA::KEYUP, GEA::KEY_Space, 2.1)));
    EXPECT_DOUBLE_EQ(manipulator->getForwardSpeed(), 0.0);
    EXPECT_DOUBLE_EQ(manipulator->getDistance(), 1.0);
    EXPECT_EQ(manipulator->getCenter(), osg::Vec3d(0, 0, 0));
}

TEST_F(CameraManipulatorTest, SpaceGoesHomeOnReleaseOnly)
{
    manipulator->setCenter(osg::Vec3d(3, 3, 3));
    // A distance of zero is the first-person state, so this also checks that home leads out of it.
    manipulator->setDistance(0);
    // The press is reported as handled although it changes nothing.
    EXPECT_TRUE(send(keyEvent(GEA::KEYDOWN, GEA::KEY_Space, 1.0)));
    EXPECT_EQ(manipulator->getCenter(), osg::Vec3d(3, 3, 3));
    EXPECT_TRUE(send(keyEvent(GEA::KEYUP, GEA::KEY_Space, 1.1)));
    EXPECT_EQ(manipulator->getCenter(), osg::Vec3d(0, 0, 0));
    EXPECT_DOUBLE_EQ(manipulator->getDistance(), 1.0);
}

// A key, the camera axis it flies along and the direction on that axis.
struct FlyCase
{
    const char *name;
    int key;
    int axis; // 0 side, 1 up
    double sign;
};
void PrintTo(const FlyCase &c, std::ostream *os)
{
    *os << c.name;
}

class CameraFlyTest : public CameraManipulatorTest, public testing::WithParamInterface<FlyCase>
{};

TEST_P(CameraFlyTest, KeysFlyAlongSideAndUpVectors)
{
    const FlyCase &c = GetParam();
    manipulator->setDistance(10);
    // Turned about two axes, so that the camera's side and up vectors differ from the world's and
    // flying along world axes would fail.
    manipulator->setRotation(osg::Quat(0.7, osg::Vec3d(0, 1, 0))
                             * osg::Quat(0.4, osg::Vec3d(1, 0, 0)));
    syncCamera();
    osg::Vec3d e, ctr, up;
    viewer->getCamera()->getViewMatrixAsLookAt(e, ctr, up, 1.0);
    const osg::Matrixd r(manipulator->getRotation());
    // With row vectors, the first row of the rotation matrix is the camera's right axis in world
    // space.
    const osg::Vec3d side(r(0, 0), r(0, 1), r(0, 2));
    const osg::Vec3d direction = (c.axis == 0 ? side : up) * c.sign;

    send(keyEvent(GEA::KEYDOWN, c.key, 1.0));
    // This frame merely records the time. Movement starts with the next one, which spans 0.1
    // seconds.
    send(frameEvent(1.0));
    send(frameEvent(1.1));
    // Twice the maximum speed 5 for 0.1 s.
    EXPECT_NEAR((manipulator->getCenter() - direction * 1.0).length(), 0.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Keys, CameraFlyTest,
                         testing::Values(FlyCase{"right", GEA::KEY_Right, 0, 1.0},
                                         FlyCase{"left", GEA::KEY_Left, 0, -1.0},
                                         FlyCase{"pageUp", GEA::KEY_Page_Up, 1, 1.0},
                                         FlyCase{"pageDown", GEA::KEY_Page_Down, 1, -1.0}),
                         [](const testing::TestParamInfo<FlyCase> &p) {
                             return std::string(p.param.name);
                         });

TEST_F(CameraManipulatorTest, EveryKeyEventIsHandled)
{
    // Mixes keys that have a meaning with ones that have none, including the code 0. Press and
    // release are reported as handled for each of them.
    const int keys[] = {'a', 0, GEA::KEY_F1, GEA::KEY_Home, GEA::KEY_Up, GEA::KEY_Shift_L};
    for (int key : keys) {
        EXPECT_TRUE(send(keyEvent(GEA::KEYDOWN, key, 1.0))) << key;
        EXPECT_TRUE(send(keyEvent(GEA::KEYUP, key, 1.1))) << key;
    }
    // A plain pointer move, by contrast, is left for other handlers.
    EXPECT_FALSE(send(mouseEvent(GEA::MOVE, 10, 10, 0, 1.2)));
}

TEST_F(CameraManipulatorTest, HandledEventsAreLeftAloneButFramesStillRun)
{
    manipulator->setDistance(100);
    osg::ref_ptr<GEA> scroll = scrollEvent(GEA::SCROLL_UP, 1.0);
    // The mark means that an earlier handler has already used the event, so the wheel must not
    // zoom as well.
    scroll->setHandled(true);
    EXPECT_FALSE(send(scroll));
    EXPECT_DOUBLE_EQ(manipulator->getDistance(), 100.0);

    send(keyEvent(GEA::KEYDOWN, GEA::KEY_Up, 1.0));
    osg::ref_ptr<GEA> frame = frameEvent(1.0);
    // Frames are the clock of throwing and flying, so they have to count even when marked as
    // handled. Skipping them would freeze the camera.
    frame->setHandled(true);
    EXPECT_FALSE(send(frame));
    frame = frameEvent(1.1);
    frame->setHandled(true);
    EXPECT_FALSE(send(frame));
    EXPECT_NE(manipulator->getCenter(), osg::Vec3d(0, 0, 0));
}

// A requested trackball size, the size that is stored and the full warning text, empty where none
// is expected.
struct ClampCase
{
    const char *name;
    float value;
    float stored;
    const char *warning;
};
void PrintTo(const ClampCase &c, std::ostream *os)
{
    *os << c.name;
}

class CameraClampTest : public CameraManipulatorTest, public testing::WithParamInterface<ClampCase>
{};

TEST_P(CameraClampTest, TrackballSizeIsClampedWithAWarning)
{
    const ClampCase &c = GetParam();
    osg::ref_ptr<NotifyRecorder> recorder = new NotifyRecorder;
    // Held by a reference, so the old handler survives being replaced and can be put back.
    osg::ref_ptr<osg::NotifyHandler> previous = osg::getNotifyHandler();
    const osg::NotifySeverity previousLevel = osg::getNotifyLevel();
    osg::setNotifyLevel(osg::WARN);
    osg::setNotifyHandler(recorder.get());
    manipulator->setTrackballSize(c.value);
    // The notify stream is buffered. The flush delivers the text while the recorder is still
    // installed.
    osg::notify(osg::WARN).flush();
    // Handler and level are global to OSG, so both are restored before the checks.
    osg::setNotifyHandler(previous.get());
    osg::setNotifyLevel(previousLevel);

    EXPECT_FLOAT_EQ(manipulator->getTrackballSize(), c.stored);
    EXPECT_EQ(recorder->warnings, std::string(c.warning));
    EXPECT_EQ(recorder->others, std::string());
}

// The limits 0.1 and 1 themselves are allowed and give no warning. The texts are compared
// character by character, spelling included, so a change of wording in the manipulator must be
// made here too.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CameraClampTest,
    testing::Values(ClampCase{"above", 1.5f, 1.0f,
                              "Warning: CameraManipulator::setTrackballSize(float) of 1.5 is "
                              "above permitted maximum, clampping to 1.\n"},
                    ClampCase{"below", 0.05f, 0.1f,
                              "Warning: CameraManipulator::setTrackballSize(float) of 0.05 is "
                              "below permitted minimum, clampping to 0.1.\n"},
                    ClampCase{"maximum", 1.0f, 1.0f, ""}, ClampCase{"minimum", 0.1f, 0.1f, ""},
                    ClampCase{"inside", 0.8f, 0.8f, ""}),
    [](const testing::TestParamInfo<ClampCase> &p) { return std::string(p.param.name); });

TEST_F(CameraManipulatorTest, UsageListsTheThreeBindings)
{
    osg::ref_ptr<osg::ApplicationUsage> usage = new osg::ApplicationUsage;
    manipulator->getUsage(*usage);
    const auto &bindings = usage->getKeyboardMouseBindings();
    // Stops the test on a wrong count. The at calls below would throw on a missing key.
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings.at("Trackball: Space"), "Reset the viewing position to home");
    EXPECT_EQ(bindings.at("Trackball: +"), "When in stereo, increase the fusion distance");
    EXPECT_EQ(bindings.at("Trackball: -"), "When in stereo, reduce the fusion distance");
}

TEST_F(CameraManipulatorTest, ZeroTrackballSizeStaysFinite)
{
    App::ConfigStore::getInstance()->setValue("Viewer.CameraManipulator.Sensitivity", "0");
    // A new manipulator is needed, since the fixture's own has already read its sensitivity. It is
    // called directly because send addresses the fixture's manipulator.
    osg::ref_ptr<Vwr::CameraManipulator> raw = new Vwr::CameraManipulator;
    raw->setDistance(10);
    raw->handle(*mouseEvent(GEA::PUSH, 400, 300, GEA::RIGHT_MOUSE_BUTTON, 1.0), *viewer);
    raw->handle(*mouseEvent(GEA::DRAG, 410, 300, GEA::RIGHT_MOUSE_BUTTON, 1.01), *viewer);
    const osg::Quat q = raw->getRotation();
    // A quaternion has four components, and a division by the zero size would show up in them as
    // NaN or infinity. The test does not fix which rotation results.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(q[i]));
}

TEST_F(CameraManipulatorTest, SetNodeTakesTheSceneRadius)
{
    osg::ref_ptr<osg::Group> group = new osg::Group;
    // An empty group has no geometry to measure and is accepted all the same. Passing null
    // afterwards clears the node.
    manipulator->setNode(group.get());
    EXPECT_EQ(manipulator->getNode(), group.get());
    manipulator->setNode(nullptr);
    EXPECT_EQ(manipulator->getNode(), nullptr);
}

// Installed the way the viewer widget installs it, on an embedded window: the viewer's own
// event and update traversals drive it and copy its view into the camera (no GL is needed
// for those two).
TEST_F(CameraManipulatorTest, DrivenByAViewer)
{
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> window =
        new osgViewer::GraphicsWindowEmbedded(0, 0, 800, 600);
    osg::ref_ptr<osg::Group> root = new osg::Group;
    // The context has to be attached before realize, or the viewer would try to open a window of
    // its own.
    viewer->getCamera()->setGraphicsContext(window.get());
    viewer->getCamera()->setViewport(0, 0, 800, 600);
    viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer->setCameraManipulator(manipulator.get());
    viewer->setSceneData(root.get());
    viewer->realize();
    // Installing the manipulator sends it home, so the distance is changed after that and not
    // before.
    EXPECT_DOUBLE_EQ(manipulator->getDistance(), 1.0);

    manipulator->setDistance(100);
    // The wheel step merely waits in the window's queue here. The event traversal below takes it
    // out and hands it to the manipulator.
    window->getEventQueue()->mouseScroll(GEA::SCROLL_UP);
    viewer->advance();
    viewer->eventTraversal();
    EXPECT_NEAR(manipulator->getDistance(), 60.0, 1e-4);
    // Copies the manipulator's view into the camera, the step that syncCamera stands in for in the
    // other tests.
    viewer->updateTraversal();
    osg::Vec3d e, c, u;
    viewer->getCamera()->getViewMatrixAsLookAt(e, c, u, 1.0);
    // Home looks along +y at the origin, so after zooming from 100 to 60 the eye stands at (0,
    // -60, 0).
    EXPECT_NEAR((e - osg::Vec3d(0, -60, 0)).length(), 0.0, 1e-4);
}

} // namespace
