/*
 * Checks how the camera is placed so that a graph fills the view. The first half tests the pure
 * geometry: spheres are framed for a given rotation and then projected back to see how far they
 * reach on screen. The second half drives a real scene, manipulator and fitter through hand-made
 * frames with explicit times. It covers the glide of a requested fit, the framing of a new graph,
 * the following of a growing one and the far plane. Frame times must increase within a test,
 * because glides and waits are measured by them.
 */
#include "viewer/CameraFitter.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/CameraManipulator.h"
#include "viewer/GraphScene.h"
#include "viewer/PickHandler.h"

#include <osg/Camera>
#include <osgGA/GUIActionAdapter>
#include <osgGA/GUIEventAdapter>

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using GEA = osgGA::GUIEventAdapter;
using Vwr::CameraFitter;

// Vertical field of view in degrees. With the aspect ratio it matches the 800 x 600 viewport of
// the fixture below.
const double fovy = 60.0;
const double aspect = 4.0 / 3.0;

// Swallows the manipulator's requests for redraws and pointer moves, since the tests produce each
// frame themselves.
class PlainActionAdapter : public osgGA::GUIActionAdapter
{
public:
    void requestRedraw() override {}
    void requestContinuousUpdate(bool) override {}
    void requestWarpPointer(float, float) override {}
};

// Normalised device coordinates of p seen from a camera at (center, rotation, distance).
osg::Vec3d project(const osg::Vec3d &p, const osg::Vec3d &center, const osg::Quat &rotation,
                   double distance)
{
    // OSG multiplies row vectors from the left, so the steps apply in reading order: move the
    // centre to the origin, undo the camera's rotation, then push the scene back along -z by the
    // distance.
    const osg::Matrixd view = osg::Matrixd::translate(-center)
                              * osg::Matrixd::rotate(rotation.inverse())
                              * osg::Matrixd::translate(0.0, 0.0, -distance);
    return p * view * osg::Matrixd::perspective(fovy, aspect, 0.01, 1e6);
}

// How far out the spheres reach on screen: the largest |x| and |y| of their extremes, in
// normalised coordinates (1 is the border).
osg::Vec2d reach(const std::vector<osg::Vec4d> &spheres, const CameraFitter::Framing &framing,
                 const osg::Quat &rotation)
{
    osg::Vec2d most(0.0, 0.0);
    const osg::Matrixd turn = osg::Matrixd::rotate(rotation);
    // The fourth component of each vector is the radius of the sphere.
    for (const osg::Vec4d &s : spheres) {
        const osg::Vec3d c(s.x(), s.y(), s.z());
        for (const osg::Vec3d &axis : {osg::Vec3d(1, 0, 0), osg::Vec3d(0, 1, 0)}) {
            for (double sign : {-1.0, 1.0}) {
                // The camera's right and up axes are turned into world space, so the four points
                // tested are the leftmost, rightmost, lowest and highest of the sphere at the
                // depth of its centre.
                const osg::Vec3d p = c + (axis * turn) * (sign * s.w());
                const osg::Vec3d ndc = project(p, framing.center, rotation, framing.distance);
                most.x() = std::max(most.x(), std::abs(ndc.x()));
                most.y() = std::max(most.y(), std::abs(ndc.y()));
            }
        }
    }
    return most;
}

// A set of spheres and the camera rotation under which they are to be framed.
struct FrameCase
{
    const char *name;
    std::vector<osg::Vec4d> spheres;
    osg::Quat rotation;
};
void PrintTo(const FrameCase &c, std::ostream *os)
{
    *os << c.name;
}

// Spheres of radius 2 spread evenly on a circle in the plane across the normal.
std::vector<osg::Vec4d> ring(int count, double radius, const osg::Vec3d &normal)
{
    std::vector<osg::Vec4d> out;
    // The cross product with a fixed helper vector gives a direction in the plane of the ring. The
    // normal must not be parallel to that helper, or the product is zero and cannot be normalised.
    osg::Vec3d u = normal ^ osg::Vec3d(0.3, 0.5, 0.8);
    u.normalize();
    osg::Vec3d v = normal ^ u;
    v.normalize();
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * M_PI * i / count;
        // The ring is moved away from the origin, so a framing that simply looked at the origin
        // would not be centred on it.
        const osg::Vec3d p = (u * std::cos(a) + v * std::sin(a)) * radius + osg::Vec3d(50, -20, 7);
        out.emplace_back(p.x(), p.y(), p.z(), 2.0);
    }
    return out;
}

class FrameSpheresTest : public testing::TestWithParam<FrameCase>
{};

// Everything inside the view with the margin, and the view used: at least one side filled
// to the margin.
TEST_P(FrameSpheresTest, HoldsEverySphereAndFillsTheView)
{
    const FrameCase &c = GetParam();
    const CameraFitter::Framing framing =
        CameraFitter::frameSpheres(c.spheres, c.rotation, fovy, aspect);
    ASSERT_TRUE(framing.valid);
    EXPECT_GT(framing.distance, 0.0);
    const osg::Vec2d most = reach(c.spheres, framing, c.rotation);
    // 1 is the border of the view, so 0.9 leaves a tenth of each half free. The tiny addition
    // allows for rounding.
    EXPECT_LE(most.x(), 0.9 + 1e-6);
    EXPECT_LE(most.y(), 0.9 + 1e-6);
    // Guards against a camera too far back. For a flat shape facing the camera the reach falls
    // with distance: one that touches 0.9 at distance d reaches just 0.6 at 1.5 d and fails here.
    EXPECT_GT(std::max(most.x(), most.y()), 0.6);
    // Every centre in front of the eye.
    for (const osg::Vec4d &s : c.spheres) {
        const osg::Vec3d ndc =
            project(osg::Vec3d(s.x(), s.y(), s.z()), framing.center, c.rotation, framing.distance);
        // Depth runs from -1 at the near plane to 1 at the far plane. A point behind the eye comes
        // out above 1, so this bound also catches a camera placed inside the shape.
        EXPECT_LT(ndc.z(), 1.0);
        EXPECT_GT(ndc.z(), -1.0);
    }
}

// The shapes differ in which limit decides the distance. For the line it is the width: it reaches
// 101 to each side, and tan(30°) * 4/3 * 0.9 is about 0.693, so the camera must stand at least
// about 146 away. In the deep column the nearest sphere matters more than the overall size.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FrameSpheresTest,
    testing::Values(
        FrameCase{"one_node", {osg::Vec4d(3, 4, 5, 5)}, osg::Quat()},
        FrameCase{"line", {osg::Vec4d(-100, 0, 0, 1), osg::Vec4d(100, 0, 0, 1)}, osg::Quat()},
        FrameCase{"ring_facing", ring(40, 300, osg::Vec3d(0, 0, 1)), osg::Quat()},
        FrameCase{"ring_edge_on", ring(40, 300, osg::Vec3d(1, 0, 0)), osg::Quat()},
        FrameCase{"deep_column",
                  {osg::Vec4d(0, 0, -500, 3), osg::Vec4d(0, 10, 0, 3), osg::Vec4d(0, 0, 500, 3)},
                  osg::Quat()},
        FrameCase{"turned_camera", ring(30, 1000, osg::Vec3d(0, 1, 1)),
                  osg::Quat(0.7, osg::Vec3d(1, 0, 0)) * osg::Quat(1.2, osg::Vec3d(0, 0, 1))},
        // Enough spheres to be shared out over the frame workers.
        FrameCase{"many_turned", ring(20000, 700, osg::Vec3d(1, 2, 0.5)),
                  osg::Quat(0.4, osg::Vec3d(0, 1, 0)) * osg::Quat(2.0, osg::Vec3d(1, 0, 1))}),
    [](const testing::TestParamInfo<FrameCase> &p) { return std::string(p.param.name); });

TEST(FrameSpheres, NothingToFrame)
{
    // An empty list and a field of view of zero have no usable distance, and the result says so
    // through its valid flag.
    EXPECT_FALSE(CameraFitter::frameSpheres({}, osg::Quat(), fovy, aspect).valid);
    EXPECT_FALSE(
        CameraFitter::frameSpheres({osg::Vec4d(0, 0, 0, 1)}, osg::Quat(), 0.0, aspect).valid);
}

// A graph drawn at three times its layout positions, with a camera, a manipulator and the
// fitter as the viewer widget sets them up.
class CameraFitterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The defaults come first, because the settings below override some of them. All must be
        // in place before the scene and the manipulator are created.
        SceneTestGraphs::setDefaults();
        // The factor 3.0 in allInView and drawnCentre repeats this setting, and the corners at 4
        // in allInView repeat the node scale on the next line. Change them together.
        conf()->setValue("Viewer.Display.NodeDistanceScale", "3");
        conf()->setValue("Viewer.Textures.DefaultNodeScale", "4");
        conf()->setValue("Viewer.Display.ViewDistance", "5000");
        conf()->setValue("Viewer.CameraManipulator.FitOnLoad", "");
        graph = SceneTestGraphs::makeGraph(1);
        Data::Type *type = SceneTestGraphs::nodeType(graph.get());
        // A circle of radius 40 around (200, -80, 30), which is drawn with radius 120 around (600,
        // -240, 90), well away from the manipulator's home.
        for (int i = 0; i < 12; ++i) {
            const double a = 2.0 * M_PI * i / 12;
            nodes.push_back(graph->addNode(
                "n", type, osg::Vec3f(200 + 40 * std::cos(a), -80 + 40 * std::sin(a), 30)));
        }
        // The modulo closes the ring: node 11 is joined to node 0.
        for (int i = 0; i < 12; ++i)
            graph->addEdge("e", nodes[i], nodes[(i + 1) % 12], type, false);

        camera = new osg::Camera;
        camera->setViewport(0, 0, 800, 600);
        camera->setProjectionMatrixAsPerspective(fovy, aspect, 0.01, 5000.0);
        // The scene starts without a graph. Tests call reload themselves, so they can change
        // settings or positions before it.
        scene = std::make_unique<Vwr::GraphScene>(nullptr, camera);
        manipulator = new Vwr::CameraManipulator;
        manipulator->home(0.0);
        picker = new Vwr::PickHandler(manipulator.get(), scene.get());
        fitter = std::make_unique<CameraFitter>(manipulator.get(), scene.get());
    }

    void TearDown() override
    {
        // The fitter and the picker were built on the scene and the manipulator, so they go first,
        // then the scene, and the graph it showed last.
        fitter.reset();
        picker = nullptr;
        scene.reset();
        graph.reset();
        // The store is one instance for the whole process, so these values would otherwise carry
        // over into later tests.
        conf()->setValue("Viewer.Display.NodeDistanceScale", "1");
        conf()->setValue("Viewer.CameraManipulator.FitOnLoad", "");
    }

    static App::ConfigStore *conf() { return App::ConfigStore::getInstance(); }

    // One frame at time: the fitter before it, the manipulator's frame step in it.
    void frame(double time)
    {
        // The order matters: a view the fitter sets here is already in the matrix copied to the
        // camera below, so a new graph can be framed within its first frame.
        fitter->beforeFrame(camera.get(), time);
        osg::ref_ptr<GEA> ea = new GEA;
        ea->setEventType(GEA::FRAME);
        ea->setTime(time);
        manipulator->handle(*ea, actions);
        camera->setViewMatrix(manipulator->getInverseMatrix());
        scene->update();
    }

    // Whether every drawn node square lies inside the view.
    bool allInView(const std::vector<osg::ref_ptr<Data::Node>> &which) const
    {
        // Works from target positions, so it tells whether the view holds the place where the
        // nodes are going, even if they are still drawn elsewhere.
        for (const osg::ref_ptr<Data::Node> &node : which) {
            const osg::Vec3d p = osg::Vec3d(node->getTargetPosition()) * 3.0;
            // The squares face the camera, so two opposite corners turned by its rotation give the
            // extremes in both screen directions.
            for (const osg::Vec3d &corner : {osg::Vec3d(-4, -4, 0), osg::Vec3d(4, 4, 0)}) {
                const osg::Vec3d ndc =
                    project(p + corner * osg::Matrixd::rotate(manipulator->getRotation()),
                            manipulator->getCenter(), manipulator->getRotation(),
                            manipulator->getDistance());
                // The depth test rejects points behind the eye. project uses its own far plane of
                // 1e6, so clipping by the camera's real far plane does not show here.
                if (std::abs(ndc.x()) > 1.0 || std::abs(ndc.y()) > 1.0 || ndc.z() >= 1.0)
                    return false;
            }
        }
        return true;
    }

    osg::Vec3d drawnCentre(const std::vector<osg::ref_ptr<Data::Node>> &which) const
    {
        // Mean of the drawn target positions. The list must not be empty, as its size is the
        // divisor.
        osg::Vec3d sum;
        for (const osg::ref_ptr<Data::Node> &node : which)
            sum += osg::Vec3d(node->getTargetPosition()) * 3.0;
        return sum / static_cast<double>(which.size());
    }

    std::unique_ptr<Data::Graph> graph;
    // In ring order, so neighbours in the list are neighbours on the circle and nodes[i] lies
    // opposite nodes[i + 6].
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    osg::ref_ptr<osg::Camera> camera;
    std::unique_ptr<Vwr::GraphScene> scene;
    osg::ref_ptr<Vwr::CameraManipulator> manipulator;
    osg::ref_ptr<Vwr::PickHandler> picker;
    std::unique_ptr<CameraFitter> fitter;
    PlainActionAdapter actions;
};

TEST_F(CameraFitterTest, FitGlidesToTheWholeDrawnGraph)
{
    scene->reload(graph.get());
    frame(1.0);
    // Without this the check at the end would prove nothing, since the graph could have been in
    // view from the start.
    ASSERT_FALSE(allInView(nodes));
    ASSERT_TRUE(fitter->fit(camera.get(), picker.get()));
    EXPECT_TRUE(manipulator->isGliding());
    frame(1.1);
    // On the way, not there yet.
    EXPECT_GT((manipulator->getCenter() - drawnCentre(nodes)).length(), 1.0);
    frame(1.2);
    // 0.6 seconds after the first frame that followed the request, the glide must be over.
    frame(1.7);
    EXPECT_FALSE(manipulator->isGliding());
    EXPECT_NEAR((manipulator->getCenter() - drawnCentre(nodes)).length(), 0.0, 1.0);
    EXPECT_TRUE(allInView(nodes));
}

TEST_F(CameraFitterTest, FitFramesTheSelectionWhenThereIsOne)
{
    scene->reload(graph.get());
    frame(1.0);
    // Two neighbours, 30 degrees apart on the circle, are drawn about 62 units from each other,
    // against 240 for the diameter of the whole ring.
    const std::vector<osg::ref_ptr<Data::Node>> chosen{nodes[0], nodes[1]};
    for (const osg::ref_ptr<Data::Node> &node : chosen) {
        // A selection lives in two places, the picker's list and the flag of the node, and the
        // test sets both as a real pick would leave them.
        picker->getPickedNodes().append(node);
        node->setSelected(true);
    }
    ASSERT_TRUE(fitter->fit(camera.get(), picker.get()));
    frame(1.01);
    frame(2.0);
    EXPECT_TRUE(allInView(chosen));
    // The rest of the ring must be outside, which shows that the selection and not the whole graph
    // was framed.
    EXPECT_FALSE(allInView(nodes));
    EXPECT_NEAR((manipulator->getCenter() - drawnCentre(chosen)).length(), 0.0, 1e-3);
}

TEST_F(CameraFitterTest, NothingToFitLeavesTheCamera)
{
    // The scene was never given the graph and nothing is picked, so neither a selection nor a
    // drawn graph exists to frame.
    frame(1.0);
    const osg::Vec3d before = manipulator->getCenter();
    EXPECT_FALSE(fitter->fit(camera.get(), picker.get()));
    EXPECT_FALSE(manipulator->isGliding());
    EXPECT_EQ(manipulator->getCenter(), before);
}

// A value of the setting and whether a newly loaded graph is to be framed with it.
struct LoadCase
{
    const char *name;
    const char *setting;
    bool fits;
};
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class FitOnLoadTest : public CameraFitterTest, public testing::WithParamInterface<LoadCase>
{};

TEST_P(FitOnLoadTest, ANewGraphIsFramedOnlyWithTheSetting)
{
    const LoadCase &c = GetParam();
    // Set before reload, because the decision concerns the graph that is loaded next.
    conf()->setValue("Viewer.CameraManipulator.FitOnLoad", c.setting);
    scene->reload(graph.get());
    frame(1.0);
    EXPECT_EQ(allInView(nodes), c.fits);
    EXPECT_EQ(fitter->isFollowing(), c.fits);
    if (!c.fits) {
        // The home of the manipulator base: distance 1 from the origin.
        EXPECT_EQ(manipulator->getCenter(), osg::Vec3d(0, 0, 0));
        EXPECT_DOUBLE_EQ(manipulator->getDistance(), 1.0);
        return;
    }
    // The framed view is the home Space returns to.
    const double framed = manipulator->getDistance();
    // The camera is moved away on purpose, so that going home has something to restore.
    manipulator->setCenter(osg::Vec3d(-500, 0, 0));
    manipulator->setDistance(3.0);
    // No frame follows: home must set the view at once and not glide there.
    manipulator->home(2.0);
    EXPECT_NEAR(manipulator->getDistance(), framed, 1e-3 * framed);
    EXPECT_TRUE(allInView(nodes));
}

INSTANTIATE_TEST_SUITE_P(Settings, FitOnLoadTest,
                         testing::Values(LoadCase{"absent", "", false}, LoadCase{"off", "0", false},
                                         LoadCase{"on", "1", true}),
                         [](const testing::TestParamInfo<LoadCase> &p) {
                             return std::string(p.param.name);
                         });

// A new graph is drawn near the origin and glides out to its layout positions: the first view
// already holds where it is going, so the camera never starts among the squares.
TEST_F(CameraFitterTest, TheFirstViewHoldsWhereTheNodesAreGoing)
{
    conf()->setValue("Viewer.CameraManipulator.FitOnLoad", "1");
    const osg::Vec3f drawnAt = nodes.front()->getCurrentPosition();
    // The targets move ten times as far out while the drawn positions stay. The assertion below
    // makes sure of that, as otherwise there would be no gap between the two to test.
    for (const osg::ref_ptr<Data::Node> &node : nodes)
        node->setTargetPosition(node->getTargetPosition() * 10.0f);
    ASSERT_EQ(nodes.front()->getCurrentPosition(), drawnAt);
    scene->reload(graph.get());
    frame(1.0);
    EXPECT_TRUE(allInView(nodes));
}

// The layout spreads the graph after the load: the view follows until the graph stands still,
// or until the user moves the camera.
TEST_F(CameraFitterTest, FollowsTheSpreadingGraphUntilItStopsGrowing)
{
    conf()->setValue("Viewer.CameraManipulator.FitOnLoad", "1");
    scene->reload(graph.get());
    double t = 1.0;
    frame(t);
    const double first = manipulator->getDistance();
    // Two seconds of growth by 2 % a frame at 50 frames a second.
    for (int i = 0; i < 100; ++i) {
        // Scaling about the origin moves the ring outwards as well as enlarging it, so the view
        // has to follow in both centre and distance.
        for (const osg::ref_ptr<Data::Node> &node : nodes)
            node->setTargetPosition(node->getTargetPosition() * 1.02f);
        frame(t += 0.02);
    }
    EXPECT_TRUE(fitter->isFollowing());
    // 1.02 to the power of 100 is about 7.2. The bound of 5 leaves room for the camera lagging
    // behind the growth and for the node squares, which do not grow.
    EXPECT_GT(manipulator->getDistance(), 5.0 * first);
    // Still, for longer than the wait for more growth.
    for (int i = 0; i < 200 && fitter->isFollowing(); ++i)
        frame(t += 0.02);
    // The loop above gives up after 200 frames, or 4 seconds, so a fitter that never stopped would
    // fail here instead of hanging the test.
    EXPECT_FALSE(fitter->isFollowing());
    EXPECT_TRUE(allInView(nodes));
    // Growth after that is the user's to follow.
    const double settled = manipulator->getDistance();
    for (const osg::ref_ptr<Data::Node> &node : nodes)
        node->setTargetPosition(node->getTargetPosition() * 2.0f);
    frame(t += 0.5);
    // Compared exactly: once the following has ended, the fitter must not touch the distance at
    // all.
    EXPECT_EQ(manipulator->getDistance(), settled);
}

TEST_F(CameraFitterTest, TheUsersCameraMoveEndsTheFollowing)
{
    conf()->setValue("Viewer.CameraManipulator.FitOnLoad", "1");
    scene->reload(graph.get());
    frame(1.0);
    ASSERT_TRUE(fitter->isFollowing());
    // A wheel step of the user.
    osg::ref_ptr<GEA> scroll = new GEA;
    scroll->setEventType(GEA::SCROLL);
    scroll->setScrollingMotion(GEA::SCROLL_DOWN);
    scroll->setTime(1.01);
    manipulator->handle(*scroll, actions);
    // Taken after the wheel step, so it is the distance the user chose and the one that must
    // survive the frames below.
    const double chosen = manipulator->getDistance();
    for (const osg::ref_ptr<Data::Node> &node : nodes)
        node->setTargetPosition(node->getTargetPosition() * 1.5f);
    frame(1.02);
    frame(1.2);
    EXPECT_FALSE(fitter->isFollowing());
    EXPECT_EQ(manipulator->getDistance(), chosen);
}

TEST_F(CameraFitterTest, FarPlaneReachesBeyondALargeGraphButNeverBelowTheSetting)
{
    // Reads the far plane back from the camera's projection matrix. Recovering it loses some
    // digits, which is why the comparisons below use a relative tolerance.
    auto farPlane = [this] {
        double fy = 0, ar = 0, zn = 0, zf = 0;
        EXPECT_TRUE(camera->getProjectionMatrixAsPerspective(fy, ar, zn, zf));
        return zf;
    };
    scene->reload(graph.get());
    frame(1.0);
    EXPECT_NEAR(farPlane(), 5000.0, 1e-6 * 5000.0);

    // Drawn 30,000 units across.
    nodes[0]->setTargetPosition(osg::Vec3f(-5000, 0, 0));
    // Opposite nodes at -5000 and 5000, times the distance scale of 3, lie at -15,000 and 15,000.
    // To hold that width within 0.9 of the view the camera needs roughly 21,650 of distance, far
    // more than the configured 5000.
    nodes[6]->setTargetPosition(osg::Vec3f(5000, 0, 0));
    scene->setInterpolationDenied(true);
    frame(1.1);
    ASSERT_TRUE(fitter->fit(camera.get(), picker.get()));
    frame(1.2);
    frame(2.0);
    // The fitter runs before the manipulator's step in each frame, so one more frame lets it see
    // the view in which the glide ended.
    frame(2.1);
    // The translation of the camera's own matrix, not of its inverse, is the position of the eye.
    const osg::Vec3d eye = manipulator->getMatrix().getTrans();
    const double farthest = std::max((eye - osg::Vec3d(-15000, 0, 0)).length(),
                                     (eye - osg::Vec3d(15000, 0, 0)).length());
    EXPECT_GE(farPlane(), farthest);
    EXPECT_TRUE(allInView(nodes));

    // Back to a small graph: back to the setting.
    nodes[0]->setTargetPosition(osg::Vec3f(0, 0, 0));
    nodes[6]->setTargetPosition(osg::Vec3f(1, 0, 0));
    // Moved by hand, without a fit. The other ten nodes are still drawn around (600, -240, 90),
    // well within 5000 of the eye, so the setting decides again.
    manipulator->setCenter(osg::Vec3d(0, 0, 0));
    manipulator->setDistance(100.0);
    frame(2.2);
    frame(2.3);
    EXPECT_NEAR(farPlane(), 5000.0, 1e-6 * 5000.0);
}

} // namespace
