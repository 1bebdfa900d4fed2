/*
 * Feeds a PickHandler made-up mouse and key events over a small graph and checks what is picked,
 * dragged, fixed or centred on. The base fixture builds graph, viewer, scene and handler; its
 * helpers project scene points to window pixels and send events straight to the handler. Picking
 * works on what was last drawn, so the fixtures update the scene and run one cull before clicking,
 * and cases that add nodes or move the camera do so again. A press is held back for the
 * double-click time, which most cases cut short by calling the timeout themselves. Derived
 * fixtures add a hub, a dense cloud or a stretched layout.
 */
#include "viewer/PickHandler.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "tests/common/TestUtil.h"
#include "viewer/CameraManipulator.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeGroup.h"

#include <osg/FrameStamp>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Projection>
#include <osg/Viewport>
#include <osgGA/GUIActionAdapter>
#include <osgGA/GUIEventAdapter>
#include <osgUtil/CullVisitor>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/PolytopeIntersector>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using GEA = osgGA::GUIEventAdapter;
using Vwr::PickHandler;

// The viewport, the input range of the events and the projection's aspect ratio are built from
// these two. Some cases also write 800 and 600 as plain numbers, in the expected ortho2D matrix
// and the embedded window, so a change here has to be carried there.
const float windowWidth = 800.0f;
const float windowHeight = 600.0f;
// Points on the squares of a and b (side 2) beside the band of ab, which ends at their
// centres.
const osg::Vec3d aClick(-0.5, 0.5, 0);
// The band of ab runs from x = 0 to x = 10 and the squares reach 1 unit from their centres. So
// -0.5 and 10.5 lie on a square but past the end of the band, and a click there can hit the node
// without the edge competing.
const osg::Vec3d bClick(10.5, 0.5, 0);

// An action adapter that is not a viewer.
class PlainActionAdapter : public osgGA::GUIActionAdapter
{
public:
    void requestRedraw() override {}
    void requestContinuousUpdate(bool) override {}
    void requestWarpPointer(float, float) override {}
};

// One cull traversal, as a rendered frame would run it: auto transforms turn to the screen
// only then.
void cullOnce(osgViewer::Viewer *viewer)
{
    // The matrices and the viewport come from the viewer's own camera, so the squares turn to the
    // same view that the picking later looks through.
    osg::Camera *camera = viewer->getCamera();
    osg::ref_ptr<osgUtil::CullVisitor> cull = new osgUtil::CullVisitor;
    osg::ref_ptr<osgUtil::StateGraph> stateGraph = new osgUtil::StateGraph;
    osg::ref_ptr<osgUtil::RenderStage> renderStage = new osgUtil::RenderStage;
    osg::ref_ptr<osg::FrameStamp> frameStamp = new osg::FrameStamp;
    // The visitor puts what it meets into a state graph and a render stage and reads the time from
    // the frame stamp. All three have to be set before the traversal, although their contents are
    // thrown away here.
    cull->setStateGraph(stateGraph.get());
    cull->setRenderStage(renderStage.get());
    cull->setFrameStamp(frameStamp.get());
    osg::ref_ptr<osg::RefMatrix> projection = new osg::RefMatrix(camera->getProjectionMatrix());
    osg::ref_ptr<osg::RefMatrix> modelView = new osg::RefMatrix(camera->getViewMatrix());
    // Viewport, projection and model view go on in this order and come off in reverse. Auto
    // transforms work out their rotation and their size on the screen from these stacks, so the
    // traversal must run while all three are in place.
    cull->pushViewport(camera->getViewport());
    cull->pushProjectionMatrix(projection.get());
    cull->pushModelViewMatrix(modelView.get(), osg::Transform::ABSOLUTE_RF);
    viewer->getSceneData()->accept(*cull);
    cull->popModelViewMatrix();
    cull->popProjectionMatrix();
    cull->popViewport();
}

// Holds the shared scene: nine nodes near the plane z = 0, seen from 60 units in front of it, and
// three edges. The nodes c, d and hidden have no edge, which makes their centres clear click
// points where a and b need aClick and bClick.
class PickHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The store is one instance for the whole process, so values outlive a case. They are
        // written again before each one, ahead of the scene and the handler that are built further
        // down.
        App::ConfigStore *conf = App::ConfigStore::getInstance();
        conf->setValue("Viewer.Textures.DefaultNodeScale", "1");
        conf->setValue("Viewer.Textures.EdgeScale", "1");
        // With a scale of 1 a node is drawn exactly where its target position says, which lets the
        // cases use getTargetPosition() as a click point. ScaledPickTest sets 3 and has to
        // multiply.
        conf->setValue("Viewer.Display.NodeDistanceScale", "1");
        conf->setValue("Viewer.Display.InterpolationSpeed", "1");
        // AltClickOnAnEdgeCentresOnItsMiddleAtTheConfiguredDistance expects exactly this number
        // back from the manipulator.
        conf->setValue("Viewer.PickHandler.PickedEdgeDistance", "25");
        // Two waits depend on this time: the first click case gives the timer up to 2000 to fire,
        // and DoubleClickChangesNothing waits 120 to see that it does not. Raise it above 120 and
        // the second would no longer prove anything.
        conf->setValue("Mouse.DoubleClickTime", "40");
        conf->setValue("Viewer.CameraManipulator.Sensitivity", "0.8");
        // Set for the run of these cases on node squares drawn in batches.
        conf->setValue("Viewer.Display.BatchedMinNodes",
                       qEnvironmentVariable("G3D_TEST_BATCHED_MIN_NODES"));
        // Selected nodes drawn black, as without the setting.
        for (const char *key :
             {"Viewer.Display.SelectionColor.R", "Viewer.Display.SelectionColor.G",
              "Viewer.Display.SelectionColor.B", "Viewer.Display.SelectionColor.A"})
            conf->setValue(key, "");

        // Also used to place hidden and to set the view matrix. EdgeFarInFrontOfANodeIsPicked
        // repeats the same numbers in a local of its own, so the two have to stay equal.
        const osg::Vec3f eye(15, 5, 60);
        graph = std::make_unique<Data::Graph>(1, "simple", 0, 0, nullptr);
        Data::Type *nodeType = graph->addType("node");
        Data::Type *edgeType = graph->addType("edge");
        a = graph->addNode("a", nodeType, osg::Vec3f(0, 0, 0));
        b = graph->addNode("b", nodeType, osg::Vec3f(10, 0, 0));
        c = graph->addNode("c", nodeType, osg::Vec3f(0, 10, 0));
        d = graph->addNode("d", nodeType, osg::Vec3f(10, 10, 0));
        // Straight behind c as the camera at eye sees it, at z = -5.
        const osg::Vec3f behindC = eye + (osg::Vec3f(0, 10, 0) - eye) * (65.0f / 60.0f);
        // From eye to c is (-15, 5, -60); stretched by 65/60 that is (-16.25, 5.417, -65), which
        // puts hidden at about (-1.25, 10.417, -5). Both centres fall on one window pixel, so a
        // click on c meets both squares.
        hidden = graph->addNode("hidden", nodeType, behindC);
        f = graph->addNode("f", nodeType, osg::Vec3f(20, 0, 0));
        g = graph->addNode("g", nodeType, osg::Vec3f(30, 0, 0));
        h = graph->addNode("h", nodeType, osg::Vec3f(20, 10, 0));
        i = graph->addNode("i", nodeType, osg::Vec3f(30, 10, 0));
        // Both ab and fg are undirected and hi is oriented. The order matters to
        // ClickOnAnEdgePicksThatEdge, which counts on fg coming after ab in the geometry they
        // share.
        ab = graph->addEdge("ab", a, b, edgeType, false);
        fg = graph->addEdge("fg", f, g, edgeType, false);
        hi = graph->addEdge("hi", h, i, edgeType, true);

        viewer = new osgViewer::Viewer;
        osg::Camera *camera = viewer->getCamera();
        camera->setViewport(new osg::Viewport(0, 0, windowWidth, windowHeight));
        // At 60 units the view is 2 * 60 * tan(30°) = 69.3 units high over 600 pixels, so one unit
        // at z = 0 is about 8.66 pixels and a node's square about 17. The pixel offsets in the
        // drag cases can be read with that.
        camera->setProjectionMatrixAsPerspective(60.0, windowWidth / windowHeight, 0.01, 1000.0);
        camera->setViewMatrixAsLookAt(osg::Vec3d(eye), osg::Vec3d(15, 5, 0), osg::Vec3d(0, 1, 0));
        scene = std::make_unique<Vwr::GraphScene>(graph.get(), camera);
        // Ties the environment variable to what the scene really does: set means batched, unset
        // means a square per node. If the two disagree the case ends here, before a test body runs
        // under the wrong drawing mode.
        ASSERT_EQ(scene->getNodeGroup()->isBatched(),
                  !qEnvironmentVariableIsEmpty("G3D_TEST_BATCHED_MIN_NODES"));
        viewer->setSceneData(scene->getRoot().get());
        // The update has to come before the cull, which can only turn squares that are already in
        // the scene. Without the cull the squares would not yet face the camera when the first
        // click is tested.
        scene->update();
        cullOnce(viewer.get());

        manipulator = new Vwr::CameraManipulator;
        handler = new PickHandler(manipulator.get(), scene.get());
        // Replaces the default wake-up, which goes to the application core, with a counter. The
        // drag case reads it to see one wake-up per drag event.
        handler->setLayoutWakeUp([this] { ++wakeUps; });
    }

    void TearDown() override
    {
        // The handler was given a bare pointer to the scene, and the scene one to the graph, so
        // they go in that order. The viewer goes before the scene as well, since in the event
        // traversal case it holds a reference to the handler and keeps it alive until then.
        handler = nullptr;
        viewer = nullptr;
        scene.reset();
        graph.reset();
    }

    // Window pixels (origin bottom left) of a scene point.
    osg::Vec3d toWindow(const osg::Vec3d &p) const
    {
        // OSG multiplies row vectors from the left, so the matrices apply in reading order: view,
        // projection, window. Multiplying by the projection also divides by w, which makes x and y
        // pixels and z the window depth from 0 to 1. The drag cases compare that z to see that a
        // node kept its depth.
        const osg::Camera *camera = viewer->getCamera();
        return p * camera->getViewMatrix() * camera->getProjectionMatrix()
               * camera->getViewport()->computeWindowMatrix();
    }

    osg::ref_ptr<GEA> mouse(GEA::EventType type, float x, float y, int button = 0)
    {
        osg::ref_ptr<GEA> ea = new GEA;
        ea->setEventType(type);
        // The handler's normalised coordinates come from x and y within this range, so it must
        // match the viewport that toWindow projects into.
        ea->setInputRange(0, 0, windowWidth, windowHeight);
        // The same direction as toWindow, so its results go into an event without a flip.
        ea->setMouseYOrientation(GEA::Y_INCREASING_UPWARDS);
        ea->setX(x);
        ea->setY(y);
        ea->setButton(button);
        // The mask tells which buttons are still down, so it is empty once the button has been let
        // go.
        ea->setButtonMask(type == GEA::RELEASE ? 0 : button);
        // Each event is 0.01 later than the one before, keys included, because both helpers
        // advance the same clock. No two events share a time.
        ea->setTime(time += 0.01);
        return ea;
    }
    osg::ref_ptr<GEA> mouseAt(GEA::EventType type, const osg::Vec3d &p,
                              int button = GEA::LEFT_MOUSE_BUTTON)
    {
        const osg::Vec3d w = toWindow(p);
        return mouse(type, w.x(), w.y(), button);
    }

    // Returns what the handler returns, which is true when it has used up the event itself, as
    // with a rubber band or a node drag, and false for plain clicks.
    bool send(const osg::ref_ptr<GEA> &ea) { return handler->handle(*ea, *viewer); }

    void key(GEA::EventType type, int code)
    {
        // The handler learns about Shift, Ctrl and Alt from these key events and not from a
        // modifier mask on the mouse event, which mouse() leaves unset. A key therefore counts as
        // held until its KEYUP is sent.
        osg::ref_ptr<GEA> ea = new GEA;
        ea->setEventType(type);
        ea->setKey(code);
        ea->setTime(time += 0.01);
        handler->handle(*ea, *viewer);
    }

    // A full click whose held-back press is let through at once.
    void clickAt(const osg::Vec3d &p)
    {
        send(mouseAt(GEA::PUSH, p));
        send(mouseAt(GEA::RELEASE, p));
        // A failure here leaves only this helper, not the calling test, which then goes on and
        // fails at its own checks.
        ASSERT_TRUE(handler->isClickPending());
        // Stands in for the timer running out. It also ends the pending state, so the next click
        // starts afresh.
        handler->mouseTimerTimeout();
    }

    void shiftClickAt(const osg::Vec3d &p)
    {
        key(GEA::KEYDOWN, GEA::KEY_Shift_L);
        clickAt(p);
        key(GEA::KEYUP, GEA::KEY_Shift_L);
    }

    std::unique_ptr<Data::Graph> graph;
    // Holding references keeps the elements readable after the graph has dropped them, which
    // RemovedElementsLeaveTheSelection needs when it asks a removed node for its state.
    osg::ref_ptr<Data::Node> a, b, c, d, hidden, f, g, h, i;
    osg::ref_ptr<Data::Edge> ab, fg, hi;
    osg::ref_ptr<osgViewer::Viewer> viewer;
    std::unique_ptr<Vwr::GraphScene> scene;
    osg::ref_ptr<Vwr::CameraManipulator> manipulator;
    osg::ref_ptr<PickHandler> handler;
    int wakeUps = 0;
    // Event clock in seconds, advanced by mouse() and key().
    double time = 1.0;
};

// How OSG numbers the primitives of a geometry made of many primitive sets: across all
// sets, one per quad.
TEST(PolytopePrimitiveIndex, CountsQuadsAcrossAllPrimitiveSets)
{
    // A plain geometry without any of the viewer's classes, so a failure here points at the
    // numbering that the edge picking relies on and not at the handler.
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    // Five unit quads side by side at x = 0, 2, 4, 6, 8; sets: [0], [1, 2] (one set of two
    // quads), [3], [4].
    for (int q = 0; q < 5; ++q) {
        const float x = 2.0f * q;
        corners->push_back(osg::Vec3(x, 0, 0));
        corners->push_back(osg::Vec3(x + 1, 0, 0));
        corners->push_back(osg::Vec3(x + 1, 1, 0));
        corners->push_back(osg::Vec3(x, 1, 0));
    }
    geometry->setVertexArray(corners.get());
    // Each DrawArrays takes a start vertex and a vertex count. The second one covers vertices 4 to
    // 11 and so two quads, which makes quad number and set number differ from there on: the quad
    // at x = 6 is in the set with index 2 but must be reported as 3.
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 4, 8));
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 12, 4));
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 16, 4));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());

    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setViewport(0, 0, 800, 600);
    // Shows x from -1 to 11 and y from -4 to 5, a space 12 wide and 9 high; the loop below divides
    // by these.
    camera->setProjectionMatrixAsOrtho(-1, 11, -4, 5, -10, 10);
    camera->setViewMatrix(osg::Matrixd::identity());
    camera->addChild(geode.get());

    const float quadCentres[] = {0.5f, 2.5f, 4.5f, 6.5f, 8.5f};
    for (unsigned int q = 0; q < 5; ++q) {
        // Maps a quad's centre to the range -1 to 1. For the first quad (0.5 + 1) / 12 * 2 - 1 =
        // -0.75, and in y (0.5 + 4) / 9 * 2 - 1 = 0.
        const float xn = (quadCentres[q] + 1.0f) / 12.0f * 2.0f - 1.0f;
        const float yn = (0.5f + 4.0f) / 9.0f * 2.0f - 1.0f;
        osg::ref_ptr<osgUtil::PolytopeIntersector> picker = new osgUtil::PolytopeIntersector(
            osgUtil::Intersector::PROJECTION, xn - 0.001, yn - 0.001, xn + 0.001, yn + 0.001);
        osgUtil::IntersectionVisitor visitor(picker.get());
        camera->accept(visitor);
        // The quads are 1 unit apart and the picking box is tiny, so exactly one can be hit. The
        // assertion also guards the begin() below against an empty set.
        ASSERT_EQ(picker->getIntersections().size(), 1u) << q;
        const auto &hit = *picker->getIntersections().begin();
        EXPECT_EQ(hit.primitiveIndex, q);
        EXPECT_EQ(hit.drawable.get(), geometry.get());
        // The path ends at the geode, not at the drawable.
        EXPECT_EQ(hit.nodePath.back(), geode.get());
    }
}

TEST_F(PickHandlerTest, ClickSelectsAfterTheDoubleClickTime)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    // Both halves of a click return false, so other event handlers still see it. Nothing is picked
    // yet, since the press might turn out to be the start of a double click.
    EXPECT_FALSE(send(mouseAt(GEA::PUSH, c->getTargetPosition())));
    EXPECT_FALSE(send(mouseAt(GEA::RELEASE, c->getTargetPosition())));
    EXPECT_TRUE(handler->getPickedNodes().isEmpty());
    // The one case that lets the real timer run instead of calling the timeout, so it checks that
    // a press starts it.
    EXPECT_TRUE(TestUtil::waitFor([this] { return !handler->getPickedNodes().isEmpty(); }, 2000));
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_EQ(handler->getPickedNodes().front(), c);
    EXPECT_TRUE(c->isSelected());
    EXPECT_FALSE(handler->isClickPending());
}

TEST_F(PickHandlerTest, PlainClickReplacesTheSelection)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    // Even the first click is made with Shift, on an empty selection, where adding and replacing
    // come to the same.
    shiftClickAt(aClick);
    shiftClickAt(bClick);
    ASSERT_EQ(handler->getPickedNodes().size(), 2);

    clickAt(c->getTargetPosition());
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_EQ(handler->getPickedNodes().front(), c);
    EXPECT_TRUE(c->isSelected());
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    // Drawn black while selected: by its own square, or by the batch from the shown colour
    // (a node of a batched graph has no square of its own).
    EXPECT_EQ(c->getShownColor(), osg::Vec4(0, 0, 0, 1));
    // The expected value depends on the drawing mode, and the colour array can only be looked at
    // when there is a square to hold it.
    EXPECT_EQ(c->hasSquareDrawable(), !scene->getNodeGroup()->isBatched());
    if (c->hasSquareDrawable()) {
        const auto *colours =
            dynamic_cast<const osg::Vec4Array *>(c->getDrawable(0)->asGeometry()->getColorArray());
        ASSERT_NE(colours, nullptr);
        EXPECT_EQ(colours->back(), osg::Vec4(0, 0, 0, 1));
    }
}

TEST_F(PickHandlerTest, ShiftAddsAndCtrlRemoves)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(aClick);
    shiftClickAt(d->getTargetPosition());
    ASSERT_EQ(handler->getPickedNodes().size(), 2);
    // The list keeps the order of the clicks: a first, then d.
    EXPECT_EQ(handler->getPickedNodes()[0], a);
    EXPECT_EQ(handler->getPickedNodes()[1], d);

    // Ctrl stays down over the next two clicks, one on a selected node and one on an unselected
    // node.
    key(GEA::KEYDOWN, GEA::KEY_Control_L);
    clickAt(aClick);
    EXPECT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_FALSE(a->isSelected());
    // Ctrl on an unselected node leaves it unselected.
    clickAt(bClick);
    EXPECT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_FALSE(b->isSelected());
    key(GEA::KEYUP, GEA::KEY_Control_L);
    EXPECT_EQ(handler->getPickedNodes().front(), d);
}

TEST_F(PickHandlerTest, ClickPicksTheNearestNodeOnly)
{
    // The click goes through the squares of c and of hidden behind it, and only the nearer may be
    // taken. BoxSelectsEverythingInsideHiddenOnesToo checks the opposite for a box.
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(c->getTargetPosition());
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_EQ(handler->getPickedNodes().front(), c);
    EXPECT_FALSE(hidden->isSelected());
}

TEST_F(PickHandlerTest, ClickOnAnEdgePicksThatEdge)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    // fg is the second primitive set of the undirected geometry, hi the second of the
    // oriented one.
    clickAt(osg::Vec3d(25, 0, 0));
    ASSERT_EQ(handler->getPickedEdges().size(), 1);
    EXPECT_EQ(handler->getPickedEdges().front(), fg);
    EXPECT_TRUE(fg->isSelected());

    clickAt(osg::Vec3d(25, 10, 0));
    ASSERT_EQ(handler->getPickedEdges().size(), 1);
    EXPECT_EQ(handler->getPickedEdges().front(), hi);
    EXPECT_FALSE(fg->isSelected());

    // The first edge of the undirected geometry, after the second one above. An index that always
    // gave the last set, or ignored the index altogether, would fail one of the two.
    clickAt(osg::Vec3d(5, 0, 0));
    ASSERT_EQ(handler->getPickedEdges().size(), 1);
    EXPECT_EQ(handler->getPickedEdges().front(), ab);
    EXPECT_TRUE(handler->getPickedNodes().isEmpty());
}

TEST_F(PickHandlerTest, SelectionTypeRestrictsClicks)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    handler->setSelectionType(PickHandler::NODE);
    // The middle of fg, where no node lies, and then c, which has no edge. With the wrong type set
    // each click finds nothing and leaves the selection empty, rather than falling back to the
    // other kind.
    clickAt(osg::Vec3d(25, 0, 0));
    EXPECT_TRUE(handler->getPickedEdges().isEmpty());
    handler->setSelectionType(PickHandler::EDGE);
    clickAt(c->getTargetPosition());
    EXPECT_TRUE(handler->getPickedNodes().isEmpty());
    EXPECT_EQ(handler->getSelectionType(), PickHandler::EDGE);
}

TEST_F(PickHandlerTest, DoubleClickChangesNothing)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(aClick);
    ASSERT_EQ(handler->getPickedNodes().size(), 1);

    // The events of a double click in the order a window sends them: press, release, double click,
    // release. The first press is pending when the double click arrives and must be dropped, or c
    // would replace a once the timer ran out.
    send(mouseAt(GEA::PUSH, c->getTargetPosition()));
    send(mouseAt(GEA::RELEASE, c->getTargetPosition()));
    EXPECT_FALSE(send(mouseAt(GEA::DOUBLECLICK, c->getTargetPosition())));
    EXPECT_FALSE(handler->isClickPending());
    send(mouseAt(GEA::RELEASE, c->getTargetPosition()));
    // Longer than the double-click time.
    TestUtil::waitFor([] { return false; }, 120);
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_EQ(handler->getPickedNodes().front(), a);
    EXPECT_FALSE(c->isSelected());
}

TEST_F(PickHandlerTest, PressAndDragPicksAtOnce)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    send(mouseAt(GEA::PUSH, c->getTargetPosition()));
    EXPECT_TRUE(handler->getPickedNodes().isEmpty());
    const osg::Vec3d w = toWindow(c->getTargetPosition());
    // Three pixels away is still on the square of c, which reaches about 8.7 pixels from its
    // centre. The drag settles that this is no double click, so the held-back press is picked
    // without waiting for the timer.
    send(mouse(GEA::DRAG, w.x() + 3, w.y() + 3, GEA::LEFT_MOUSE_BUTTON));
    EXPECT_FALSE(handler->isClickPending());
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_EQ(handler->getPickedNodes().front(), c);
}

TEST_F(PickHandlerTest, RubberBandCornersAndOverlay)
{
    handler->setSelectionMode(PickHandler::MULTI);
    send(mouse(GEA::PUSH, 100, 100, GEA::LEFT_MOUSE_BUTTON));
    EXPECT_FALSE(send(mouse(GEA::DRAG, 300, 200, GEA::LEFT_MOUSE_BUTTON)));

    ASSERT_TRUE(handler->getSelectionQuadGeode().valid());
    const osg::Geometry *geometry = handler->getSelectionQuadGeode()->getDrawable(0)->asGeometry();
    ASSERT_NE(geometry, nullptr);
    const auto *corners = dynamic_cast<const osg::Vec3Array *>(geometry->getVertexArray());
    ASSERT_NE(corners, nullptr);
    ASSERT_EQ(corners->size(), 4u);
    // The corners go round from the press point: up along its x, across to the pointer, down to
    // the press height. The z of -1 lies within the near and far planes of ortho2D.
    EXPECT_EQ((*corners)[0], osg::Vec3(100, 100, -1));
    EXPECT_EQ((*corners)[1], osg::Vec3(100, 200, -1));
    EXPECT_EQ((*corners)[2], osg::Vec3(300, 200, -1));
    EXPECT_EQ((*corners)[3], osg::Vec3(300, 100, -1));
    const osg::StateSet *stateSet = geometry->getStateSet();
    ASSERT_NE(stateSet, nullptr);
    // Bin 11 with the depth test off draws the band after the default bins and over whatever is
    // already there, whatever its depth.
    EXPECT_EQ(stateSet->getBinNumber(), 11);
    EXPECT_EQ(stateSet->getBinName(), "RenderBin");
    EXPECT_EQ(stateSet->getRenderBinMode(), osg::StateSet::USE_RENDERBIN_DETAILS);
    EXPECT_EQ(stateSet->getMode(GL_DEPTH_TEST), osg::StateAttribute::OFF);
    // Window pixels: the projection is the window's (here the viewport's) 2D ortho.
    const auto *projection =
        dynamic_cast<const osg::Projection *>(handler->getSelectionQuadGroup()->getChild(0));
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(projection->getMatrix(), osg::Matrixd::ortho2D(0, 800, 0, 600));

    // The handler puts its overlay into the scene's list of custom nodes; it reaches the scene
    // graph only with the next update. That is why the list and the child of the root are checked
    // separately, before and after an update.
    std::list<osg::ref_ptr<osg::Node>> &custom = scene->getCustomNodes();
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom.front().get(), handler->getSelectionQuadGroup().get());
    scene->update();
    osg::Group *overlay = scene->getRoot()->getChild(scene->customNodesPosition)->asGroup();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getNumChildren(), 1u);

    // Letting go ends the band and takes the group out of the list at once, while the drawn
    // overlay follows with the update below.
    EXPECT_TRUE(send(mouse(GEA::RELEASE, 300, 200, GEA::LEFT_MOUSE_BUTTON)));
    EXPECT_TRUE(custom.empty());
    scene->update();
    // Looked up again because the update may have put another group in this place.
    overlay = scene->getRoot()->getChild(scene->customNodesPosition)->asGroup();
    EXPECT_EQ(overlay->getNumChildren(), 0u);
}

TEST_F(PickHandlerTest, BoxSelectsEverythingInsideHiddenOnesToo)
{
    handler->setSelectionMode(PickHandler::MULTI);
    // Around c (and hidden behind it) and the left half of ab, from top left to bottom right.
    const osg::Vec3d from = toWindow(osg::Vec3d(-2, 12, 0));
    const osg::Vec3d to = toWindow(osg::Vec3d(5, -1.5, 0));
    send(mouse(GEA::PUSH, from.x(), from.y(), GEA::LEFT_MOUSE_BUTTON));
    send(mouse(GEA::DRAG, to.x(), to.y(), GEA::LEFT_MOUSE_BUTTON));
    EXPECT_TRUE(send(mouse(GEA::RELEASE, to.x(), to.y(), GEA::LEFT_MOUSE_BUTTON)));

    PickHandler::NodeList &nodes = handler->getPickedNodes();
    EXPECT_TRUE(nodes.contains(a));
    EXPECT_TRUE(nodes.contains(c));
    EXPECT_TRUE(nodes.contains(hidden));
    EXPECT_FALSE(nodes.contains(b));
    EXPECT_FALSE(nodes.contains(d));
    EXPECT_EQ(nodes.size(), 3);
    // Only half of ab is in the box: touching it is enough, an edge need not lie inside as a
    // whole.
    ASSERT_EQ(handler->getPickedEdges().size(), 1);
    EXPECT_EQ(handler->getPickedEdges().front(), ab);
    EXPECT_TRUE(hidden->isSelected());
    EXPECT_TRUE(ab->isSelected());
}

// One selection type with the number of nodes and edges that a box around the whole graph must
// then pick.
struct TypeCase
{
    const char *name;
    PickHandler::SelectionType type;
    int nodes;
    int edges;
};
// GoogleTest finds this through the argument's namespace. Without it a case would be printed as
// raw bytes, including the address held in name.
void PrintTo(const TypeCase &tc, std::ostream *os)
{
    *os << tc.name;
}

// Adds a parameter to the same scene; SetUp and TearDown come from PickHandlerTest unchanged.
class PickTypeTest : public PickHandlerTest, public testing::WithParamInterface<TypeCase>
{};

TEST_P(PickTypeTest, BoxHonoursTheSelectionType)
{
    handler->setSelectionMode(PickHandler::MULTI);
    handler->setSelectionType(GetParam().type);
    // The whole graph.
    send(mouse(GEA::PUSH, 5, 5, GEA::LEFT_MOUSE_BUTTON));
    // At z = 0 the box reaches about 45 units left and right and 34 up and down from the middle of
    // the view, so the nodes from x = 0 to x = 30 are well inside.
    send(mouse(GEA::DRAG, 795, 595, GEA::LEFT_MOUSE_BUTTON));
    EXPECT_TRUE(send(mouse(GEA::RELEASE, 795, 595, GEA::LEFT_MOUSE_BUTTON)));
    EXPECT_EQ(handler->getPickedNodes().size(), GetParam().nodes);
    EXPECT_EQ(handler->getPickedEdges().size(), GetParam().edges);
}

// Nine is a to d, hidden and f to i; three is ab, fg and hi. Adding an element to the base fixture
// changes these numbers. The names end up in the test names, so they must be made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Types, PickTypeTest,
                         testing::Values(TypeCase{"all", PickHandler::ALL, 9, 3},
                                         TypeCase{"node", PickHandler::NODE, 9, 0},
                                         TypeCase{"edge", PickHandler::EDGE, 0, 3}),
                         [](const testing::TestParamInfo<TypeCase> &p) {
                             return std::string(p.param.name);
                         });

TEST_F(PickHandlerTest, AltClickOnANodeCentresTheCamera)
{
    // No selection mode is set here: Alt centres the camera in the handler's starting mode too,
    // and it does so instead of selecting.
    key(GEA::KEYDOWN, GEA::KEY_Alt_L);
    clickAt(d->getTargetPosition());
    key(GEA::KEYUP, GEA::KEY_Alt_L);
    EXPECT_NEAR((manipulator->getCenter() - osg::Vec3d(10, 10, 0)).length(), 0.0, 1e-6);
    EXPECT_TRUE(handler->getPickedNodes().isEmpty());
    EXPECT_FALSE(d->isSelected());
}

TEST_F(PickHandlerTest, AltClickOnAnEdgeCentresOnItsMiddleAtTheConfiguredDistance)
{
    // A starting distance other than 25, so the check below sees the change.
    manipulator->setDistance(3);
    key(GEA::KEYDOWN, GEA::KEY_Alt_R);
    // Clicks at x = 6 although the middle of ab is x = 5. The expected centre can then come only
    // from the ends of the edge and not from the point that was hit.
    send(mouseAt(GEA::PUSH, osg::Vec3d(6, 0, 0)));
    const osg::Vec3d w = toWindow(osg::Vec3d(6, 0, 0));
    // The held-back press is picked at once when the mouse is dragged.
    send(mouse(GEA::DRAG, w.x(), w.y() + 200, GEA::LEFT_MOUSE_BUTTON));
    EXPECT_NEAR((manipulator->getCenter() - osg::Vec3d(5, 0, 0)).length(), 0.0, 1e-5);
    EXPECT_DOUBLE_EQ(manipulator->getDistance(), 25.0);
    EXPECT_TRUE(handler->getPickedEdges().isEmpty());
}

TEST_F(PickHandlerTest, PlainClickInModeNoneSelectsNothing)
{
    clickAt(c->getTargetPosition());
    clickAt(osg::Vec3d(5, 0, 0));
    EXPECT_TRUE(handler->getPickedNodes().isEmpty());
    EXPECT_TRUE(handler->getPickedEdges().isEmpty());
    // The centre is still the manipulator's starting one: without Alt a click does not move the
    // camera.
    EXPECT_EQ(manipulator->getCenter(), osg::Vec3d(0, 0, 0));
}

TEST_F(PickHandlerTest, DraggingMovesEachNodeAtItsOwnDepthAndFixesThem)
{
    // A node nearer the camera than the others, so the two depths differ.
    b->setTargetPosition(osg::Vec3f(10, 0, 20));
    handler->setSelectionMode(PickHandler::SINGLE);
    // Select d and b without clicking b's new place: pick b where it was drawn.
    clickAt(d->getTargetPosition());
    shiftClickAt(bClick);
    ASSERT_EQ(handler->getPickedNodes().size(), 2);
    const osg::Vec3d dBefore = toWindow(d->getTargetPosition());
    const osg::Vec3d bBefore = toWindow(b->getTargetPosition());

    handler->setSelectionMode(PickHandler::NONE);
    // Nothing lies under this point, about 24 units below the plane's row of nodes, so the drag
    // applies to the selection and not to a node under the pointer.
    send(mouse(GEA::PUSH, 400, 50, GEA::LEFT_MOUSE_BUTTON));
    EXPECT_TRUE(send(mouse(GEA::DRAG, 420, 60, GEA::LEFT_MOUSE_BUTTON)));
    EXPECT_TRUE(d->isFixed());
    EXPECT_TRUE(b->isFixed());
    // While dragged a node follows the pointer at once; interpolation would let it trail behind
    // its target. The release turns it on again.
    EXPECT_FALSE(d->isUsingInterpolation());
    EXPECT_TRUE(send(mouse(GEA::DRAG, 425, 57, GEA::LEFT_MOUSE_BUTTON)));
    EXPECT_EQ(wakeUps, 2);

    const osg::Vec3d dAfter = toWindow(d->getTargetPosition());
    const osg::Vec3d bAfter = toWindow(b->getTargetPosition());
    // The two drags add up: from 400 over 420 to 425 is 25 pixels, from 50 over 60 to 57 is 7.
    // Each step has to start where the previous one ended, or the first offset would be counted
    // twice.
    EXPECT_NEAR(dAfter.x() - dBefore.x(), 25.0, 1e-2);
    EXPECT_NEAR(dAfter.y() - dBefore.y(), 7.0, 1e-2);
    EXPECT_NEAR(dAfter.z(), dBefore.z(), 1e-5);
    EXPECT_NEAR(bAfter.x() - bBefore.x(), 25.0, 1e-2);
    EXPECT_NEAR(bAfter.y() - bBefore.y(), 7.0, 1e-2);
    EXPECT_NEAR(bAfter.z(), bBefore.z(), 1e-5);
    // The nearer node moves less in scene units for the same pixels.
    const double dMoved = (d->getTargetPosition() - osg::Vec3f(10, 10, 0)).length();
    const double bMoved = (b->getTargetPosition() - osg::Vec3f(10, 0, 20)).length();
    EXPECT_LT(bMoved, dMoved);

    // Letting go ends the drag but keeps the nodes fixed where they were put.
    EXPECT_FALSE(send(mouse(GEA::RELEASE, 425, 57, GEA::LEFT_MOUSE_BUTTON)));
    EXPECT_TRUE(d->isFixed());
    EXPECT_TRUE(b->isFixed());
    EXPECT_TRUE(d->isUsingInterpolation());
    EXPECT_TRUE(b->isUsingInterpolation());
    // A fixed node carries its outline square as a drawable.
    EXPECT_TRUE(d->containsDrawable(d->getSquare().get()));
}

// The sky meets intersections as a unit sphere around the origin, in front of a node there.
TEST_F(PickHandlerTest, NodeAtTheOriginIsClickableThroughTheSky)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    // The point is 0.71 from the origin, within the unit sphere, so the line of sight enters the
    // sky before it reaches the square of a. The handler has to pass over that nearer hit.
    clickAt(aClick);
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_EQ(handler->getPickedNodes().front(), a);
}

TEST_F(PickHandlerTest, DragWithoutRuntimeWakesNothingAndKeepsWorking)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(d->getTargetPosition());
    // The default wake-up goes to the application core, which a test does not have.
    osg::ref_ptr<PickHandler> plain = new PickHandler(manipulator.get(), scene.get());
    plain->setSelectionMode(PickHandler::SINGLE);
    plain->handle(*mouseAt(GEA::PUSH, d->getTargetPosition()), *viewer);
    plain->mouseTimerTimeout();
    ASSERT_EQ(plain->getPickedNodes().size(), 1);
    plain->setSelectionMode(PickHandler::NONE);
    plain->handle(*mouse(GEA::PUSH, 400, 50, GEA::LEFT_MOUSE_BUTTON), *viewer);
    EXPECT_TRUE(plain->handle(*mouse(GEA::DRAG, 410, 50, GEA::LEFT_MOUSE_BUTTON), *viewer));
    EXPECT_NE(d->getTargetPosition(), osg::Vec3f(10, 10, 0));
}

TEST_F(PickHandlerTest, DragWithoutSelectionMovesNothing)
{
    send(mouse(GEA::PUSH, 400, 50, GEA::LEFT_MOUSE_BUTTON));
    // False, since with nothing under the pointer and nothing selected the handler has no use for
    // the drag and leaves it to others.
    EXPECT_FALSE(send(mouse(GEA::DRAG, 420, 60, GEA::LEFT_MOUSE_BUTTON)));
    EXPECT_EQ(d->getTargetPosition(), osg::Vec3f(10, 10, 0));
}

TEST_F(PickHandlerTest, SetFixedAttachesAndDetachesTheOutline)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(c->getTargetPosition());
    handler->setFixed(true);
    // Fixing twice must attach the outline just once. The count is then 2 with a square of the
    // node's own and 1 in a batched graph, where the outline is the only drawable.
    handler->setFixed(true);
    EXPECT_TRUE(c->isFixed());
    EXPECT_EQ(c->getNumDrawables(), c->hasSquareDrawable() ? 2u : 1u);
    EXPECT_TRUE(c->containsDrawable(c->getSquare().get()));
    handler->setFixed(false);
    EXPECT_FALSE(c->isFixed());
    EXPECT_FALSE(c->containsDrawable(c->getSquare().get()));
}

TEST_F(PickHandlerTest, SelectionCentreMixesEdgeMiddlesAndNodes)
{
    // An empty selection gives the origin rather than a division by zero.
    EXPECT_EQ(handler->getSelectionCenter(false), osg::Vec3f(0, 0, 0));
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(osg::Vec3d(5, 0, 0));
    shiftClickAt(d->getTargetPosition());
    ASSERT_EQ(handler->getPickedEdges().size(), 1);
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    const osg::Vec3f centre = handler->getSelectionCenter(false);
    // Each selected element counts once: the middle of ab at (5, 0, 0) and d at (10, 10, 0) give
    // (7.5, 5, 0). With true the edges are left out and d alone remains.
    EXPECT_NEAR((centre - osg::Vec3f(7.5f, 5.0f, 0.0f)).length(), 0.0f, 1e-5f);
    EXPECT_EQ(handler->getSelectionCenter(true), osg::Vec3f(10, 10, 0));
}

TEST_F(PickHandlerTest, RemovedElementsLeaveTheSelection)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(aClick);
    shiftClickAt(osg::Vec3d(5, 0, 0));
    shiftClickAt(d->getTargetPosition());
    ASSERT_EQ(handler->getPickedNodes().size(), 2);
    ASSERT_EQ(handler->getPickedEdges().size(), 1);

    // Removing a takes ab along.
    graph->removeNode(a);
    EXPECT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_EQ(handler->getPickedNodes().front(), d);
    EXPECT_TRUE(handler->getPickedEdges().isEmpty());
    // Works on what is left of the selection, so the removed a must not be touched.
    handler->setFixed(true);
    EXPECT_FALSE(a->isFixed());
    EXPECT_EQ(handler->getSelectionCenter(false), osg::Vec3f(10, 10, 0));

    // A graph that is no longer shown takes its elements along.
    scene->reload(nullptr);
    EXPECT_TRUE(handler->getPickedNodes().isEmpty());
    EXPECT_FALSE(d->isSelected());
}

TEST_F(PickHandlerTest, OnlyAViewerCanPick)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    PlainActionAdapter plain;
    osg::ref_ptr<GEA> push = mouseAt(GEA::PUSH, c->getTargetPosition());
    osg::ref_ptr<GEA> release = mouseAt(GEA::RELEASE, c->getTargetPosition());
    // Picking needs the camera and the scene of a viewer. With another adapter the press finds
    // nothing to work on, and the timeout that follows must cope with that.
    EXPECT_FALSE(handler->handle(*push, plain));
    EXPECT_FALSE(handler->handle(*release, plain));
    handler->mouseTimerTimeout();
    EXPECT_TRUE(handler->getPickedNodes().isEmpty());

    // A real viewer, but with no scene data set, so there is nothing to intersect.
    osg::ref_ptr<osgViewer::Viewer> empty = new osgViewer::Viewer;
    empty->getCamera()->setViewport(0, 0, 800, 600);
    EXPECT_FALSE(handler->handle(*mouseAt(GEA::PUSH, c->getTargetPosition()), *empty));
    handler->mouseTimerTimeout();
    EXPECT_TRUE(handler->getPickedNodes().isEmpty());
}

TEST_F(PickHandlerTest, OtherButtonsOnlyTrackThePointer)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    // A right press must not start a held-back click; calling the timeout shows that nothing was
    // waiting.
    send(mouseAt(GEA::PUSH, c->getTargetPosition(), GEA::RIGHT_MOUSE_BUTTON));
    handler->mouseTimerTimeout();
    EXPECT_TRUE(handler->getPickedNodes().isEmpty());
    EXPECT_FALSE(send(mouse(GEA::MOVE, 10, 10)));
}

// Events as the viewer delivers them from an embedded window: queued in widget pixels with
// y growing downwards, handed to the handler with y growing upwards.
TEST_F(PickHandlerTest, PicksThroughTheViewersEventTraversal)
{
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> window =
        new osgViewer::GraphicsWindowEmbedded(0, 0, 800, 600);
    viewer->getCamera()->setGraphicsContext(window.get());
    // Keeps event handling and realize() in the test's own thread.
    viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer->addEventHandler(handler.get());
    viewer->realize();
    // What the widget's resizeGL queues.
    window->getEventQueue()->windowResize(0, 0, 800, 600);
    handler->setSelectionMode(PickHandler::SINGLE);

    const osg::Vec3d w = toWindow(d->getTargetPosition());
    // Back to widget pixels, counted from the top: d is at about y = 343 from the bottom, so about
    // 257 from the top.
    const float qtY = windowHeight - static_cast<float>(w.y());
    window->getEventQueue()->mouseButtonPress(w.x(), qtY, 1);
    window->getEventQueue()->mouseButtonRelease(w.x(), qtY, 1);
    // advance() starts the frame that eventTraversal() then takes the queued events for. The press
    // and the release arrive together in that one frame, and the click is still pending
    // afterwards.
    viewer->advance();
    viewer->eventTraversal();
    ASSERT_TRUE(handler->isClickPending());
    handler->mouseTimerTimeout();
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_EQ(handler->getPickedNodes().front(), d);

    // The rubber band takes the window's rectangle.
    handler->setSelectionMode(PickHandler::MULTI);
    window->getEventQueue()->mouseButtonPress(100, 500, 1);
    window->getEventQueue()->mouseMotion(300, 400);
    viewer->advance();
    viewer->eventTraversal();
    ASSERT_TRUE(handler->getSelectionQuadGroup().valid());
    const auto *projection =
        dynamic_cast<const osg::Projection *>(handler->getSelectionQuadGroup()->getChild(0));
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(projection->getMatrix(), osg::Matrixd::ortho2D(0, 800, 0, 600));
    const auto *corners = dynamic_cast<const osg::Vec3Array *>(
        handler->getSelectionQuadGeode()->getDrawable(0)->asGeometry()->getVertexArray());
    ASSERT_NE(corners, nullptr);
    // Widget y 500 and 400 counted from the bottom (OSG flips within the last pixel row).
    EXPECT_FLOAT_EQ((*corners)[0].x(), 100.0f);
    EXPECT_NEAR((*corners)[0].y(), 100.0f, 1.0f);
    EXPECT_FLOAT_EQ((*corners)[2].x(), 300.0f);
    EXPECT_NEAR((*corners)[2].y(), 200.0f, 1.0f);
}

// A hub with spokes in every direction, some toward the camera: their bands start at the
// hub's centre and cover its square there.
class HubPickTest : public PickHandlerTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to come first: it makes the graph, scene and viewer that are
        // extended here.
        PickHandlerTest::SetUp();
        Data::Type *nodeType = graph->addType("hubNode");
        Data::Type *edgeType = graph->addType("spoke");
        // At (15, -15, 0) the hub is clear of the base nodes and edges, so a click there meets
        // only its square and its spokes.
        hub = graph->addNode("hub", nodeType, hubAt);
        const osg::Vec3f ends[] = {{8, 0, 0},  {-8, 0, 0}, {0, 8, 0},   {0, -8, 0},
                                   {5, 5, 12}, {-5, 4, 9}, {3, -6, 15}, {-2, -3, 20}};
        for (const osg::Vec3f &end : ends) {
            osg::ref_ptr<Data::Node> spokeEnd = graph->addNode("end", nodeType, hubAt + end);
            graph->addEdge("spoke", hub, spokeEnd, edgeType, false);
        }
        // Nodes added after the scene was built are shown by loading the graph again, then
        // updating and culling as in the base fixture.
        scene->reload(graph.get());
        scene->update();
        cullOnce(viewer.get());
    }

    const osg::Vec3f hubAt{15, -15, 0};
    osg::ref_ptr<Data::Node> hub;
};

// A selection type with what a click on the hub's centre must give. For edges it is 1, although
// eight bands meet there: a click takes a single edge.
struct HubCase
{
    const char *name;
    PickHandler::SelectionType type;
    bool hubPicked;
    int edges;
};
void PrintTo(const HubCase &c, std::ostream *os)
{
    *os << c.name;
}

class HubTypeTest : public HubPickTest, public testing::WithParamInterface<HubCase>
{};

TEST_P(HubTypeTest, ClickOnTheHubsCentre)
{
    const HubCase &hubCase = GetParam();
    handler->setSelectionMode(PickHandler::SINGLE);
    handler->setSelectionType(hubCase.type);
    clickAt(hubAt);
    // Eight bands begin under this point and some come toward the camera, so their hits can be
    // nearer than the hub's square. The node must win anyway, unless only edges may be picked.
    ASSERT_EQ(handler->getPickedNodes().size(), hubCase.hubPicked ? 1 : 0);
    if (hubCase.hubPicked) {
        EXPECT_EQ(handler->getPickedNodes().front(), hub);
    }
    EXPECT_EQ(handler->getPickedEdges().size(), hubCase.edges);
}

INSTANTIATE_TEST_SUITE_P(Types, HubTypeTest,
                         testing::Values(HubCase{"all", PickHandler::ALL, true, 0},
                                         HubCase{"node", PickHandler::NODE, true, 0},
                                         HubCase{"edge", PickHandler::EDGE, false, 1}),
                         [](const testing::TestParamInfo<HubCase> &p) {
                             return std::string(p.param.name);
                         });

// An edge clearly in front of a node still wins: only edges at about the node's depth lose.
TEST_F(PickHandlerTest, EdgeFarInFrontOfANodeIsPicked)
{
    // The band of fg passes 30 units in front of a node put behind its middle.
    const osg::Vec3f eye(15, 5, 60);
    const osg::Vec3f middle(25, 0, 0);
    // From eye to middle is (10, -5, -60); one and a half times that puts the node at (30, -2.5,
    // -30), on the same line of sight. Its square is hit as well, only far behind the band.
    osg::ref_ptr<Data::Node> behind =
        graph->addNode("behind", graph->addType("far"), eye + (middle - eye) * 1.5f);
    scene->reload(graph.get());
    scene->update();
    cullOnce(viewer.get());
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(osg::Vec3d(middle));
    EXPECT_TRUE(handler->getPickedNodes().isEmpty());
    ASSERT_EQ(handler->getPickedEdges().size(), 1);
    EXPECT_EQ(handler->getPickedEdges().front(), fg);
}

// A dense cloud: where hundreds of bands cross, the picking narrowed for one click or hover
// tip must find what an intersector over the whole scene finds.
class DensePickTest : public PickHandlerTest
{
protected:
    void SetUp() override
    {
        PickHandlerTest::SetUp();
        Data::Type *nodeType = graph->addType("cloudNode");
        Data::Type *edgeType = graph->addType("cloudEdge");
        // A fixed seed gives the same cloud on every run. The distributions may turn the same
        // random numbers into other values under another standard library, so the cloud is not the
        // same everywhere.
        std::mt19937 rng(20261222u);
        std::uniform_real_distribution<float> coord(-14.0f, 14.0f);
        std::vector<osg::ref_ptr<Data::Node>> cloud;
        for (int n = 0; n < 250; ++n)
            cloud.push_back(graph->addNode(
                "cloud", nodeType, osg::Vec3f(15 + coord(rng), 5 + coord(rng), coord(rng))));
        std::uniform_int_distribution<size_t> pick(0, cloud.size() - 1);
        for (int e = 0; e < 1200; ++e) {
            // Both ends are drawn independently, so the same node can come up twice; such a pair
            // is skipped and there may be slightly fewer than 1200 edges. Every third try makes an
            // oriented edge, so both edge geometries are filled.
            const size_t from = pick(rng);
            const size_t to = pick(rng);
            if (from != to)
                graph->addEdge("cloud", cloud[from], cloud[to], edgeType, e % 3 == 0);
        }
        scene->reload(graph.get());
        scene->update();
        cullOnce(viewer.get());
        // The same picking over the whole scene, never narrowed.
        plain = new PickHandler(nullptr, nullptr);
    }

    void TearDown() override
    {
        plain = nullptr;
        PickHandlerTest::TearDown();
    }

    // Normalised window coordinates to test: a grid over the view, and the middles of nodes
    // and edges, where hits are sure.
    std::vector<osg::Vec2f> probes() const
    {
        // The grid has 15 columns from -0.91 to 0.91 and 11 rows from -0.87 to 0.83. It alone
        // could land mostly between elements, so every fifth node and every twentieth edge add
        // points where something must be hit.
        std::vector<osg::Vec2f> points;
        for (int column = 0; column < 15; ++column)
            for (int row = 0; row < 11; ++row)
                points.emplace_back(-0.91f + 0.13f * column, -0.87f + 0.17f * row);
        const auto toNormalised = [this](const osg::Vec3d &p) {
            // From pixels to the range -1 to 1 that elementAt takes: x = 400 becomes 0 and x = 800
            // becomes 1. clickAtNormalised undoes this.
            const osg::Vec3d w = toWindow(p);
            return osg::Vec2f(2.0f * float(w.x()) / windowWidth - 1.0f,
                              2.0f * float(w.y()) / windowHeight - 1.0f);
        };
        int n = 0;
        for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
            if (n++ % 5 == 0)
                points.push_back(toNormalised(osg::Vec3d(node->getTargetPosition())));
        n = 0;
        for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
            if (n++ % 20 == 0)
                points.push_back(
                    toNormalised((osg::Vec3d(edge->getSrcNode()->getTargetPosition())
                                  + osg::Vec3d(edge->getDstNode()->getTargetPosition()))
                                 * 0.5));
        return points;
    }

    // Hits of an intersector over the whole scene at a point.
    size_t hitsAt(const osg::Vec2f &p) const
    {
        // Half the side of the picking box in normalised coordinates, about 0.02 pixels across, so
        // the count is of hits at practically one point.
        const double e = 0.00005;
        osg::ref_ptr<osgUtil::PolytopeIntersector> picker = new osgUtil::PolytopeIntersector(
            osgUtil::Intersector::PROJECTION, p.x() - e, p.y() - e, p.x() + e, p.y() + e);
        osgUtil::IntersectionVisitor visitor(picker.get());
        viewer->getCamera()->accept(visitor);
        return picker->getIntersections().size();
    }

    // A click at a point in normalised window coordinates, let through at once.
    void clickAtNormalised(PickHandler *by, const osg::Vec2f &p)
    {
        // Back to pixels: 0 becomes 400 in x and 300 in y.
        const float x = (p.x() + 1.0f) * 0.5f * windowWidth;
        const float y = (p.y() + 1.0f) * 0.5f * windowHeight;
        by->handle(*mouse(GEA::PUSH, x, y, GEA::LEFT_MOUSE_BUTTON), *viewer);
        by->handle(*mouse(GEA::RELEASE, x, y, GEA::LEFT_MOUSE_BUTTON), *viewer);
        by->mouseTimerTimeout();
    }

    osg::ref_ptr<PickHandler> plain;
};

TEST_F(DensePickTest, HoverAndClickFindWhatTheWholeSceneShows)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    plain->setSelectionMode(PickHandler::SINGLE);
    // Collected over all points and checked at the end, so the case cannot pass on a cloud that
    // was too thin to test the narrowing.
    size_t mostHits = 0;
    int nodesFound = 0;
    int edgesFound = 0;
    for (const osg::Vec2f &p : probes()) {
        SCOPED_TRACE(testing::Message() << "at " << p.x() << ", " << p.y());
        mostHits = std::max(mostHits, hitsAt(p));
        osg::ref_ptr<Data::Node> node;
        osg::ref_ptr<Data::Edge> edge;
        // Fills node and edge with what a tip would name at this point. They start empty for each
        // point, so a leftover from the previous one cannot hide a miss.
        handler->elementAt(p.x(), p.y(), viewer.get(), node, edge);
        osg::ref_ptr<Data::Node> plainNode;
        osg::ref_ptr<Data::Edge> plainEdge;
        plain->elementAt(p.x(), p.y(), viewer.get(), plainNode, plainEdge);
        EXPECT_EQ(node, plainNode);
        EXPECT_EQ(edge, plainEdge);
        nodesFound += node.valid() ? 1 : 0;
        edgesFound += edge.valid() ? 1 : 0;

        // The tip names what a click there picks.
        clickAtNormalised(handler.get(), p);
        clickAtNormalised(plain.get(), p);
        // A point where nothing is hit must leave the list empty, so a click on empty space has to
        // clear what the previous point selected. The reference stays good through the loop body
        // because the click of plain changes only plain's own list.
        const PickHandler::NodeList &picked = handler->getPickedNodes();
        ASSERT_LE(picked.size(), 1);
        EXPECT_EQ(picked.isEmpty() ? nullptr : picked.front(), node);
        const PickHandler::EdgeList &pickedEdges = handler->getPickedEdges();
        ASSERT_LE(pickedEdges.size(), 1);
        EXPECT_EQ(pickedEdges.isEmpty() ? nullptr : pickedEdges.front(), edge);
        EXPECT_EQ(plain->getPickedNodes(), picked);
        EXPECT_EQ(plain->getPickedEdges(), pickedEdges);
    }
    // Many bands crossed under some points (more than the few nearest a click keeps), and
    // both kinds of element were found.
    EXPECT_GT(mostHits, 40u);
    EXPECT_GT(nodesFound, 20);
    EXPECT_GT(edgesFound, 20);
}

// The keys count as they were when the button went down, also when they are let go before
// the double-click time has passed.
TEST_F(PickHandlerTest, QuickShiftAndCtrlClicksKeepTheirKeys)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(aClick);
    key(GEA::KEYDOWN, GEA::KEY_Shift_L);
    send(mouseAt(GEA::PUSH, d->getTargetPosition()));
    // Shift goes up while the click is still pending. The pick at the timeout must still add, so
    // the handler has to remember the keys with the press.
    key(GEA::KEYUP, GEA::KEY_Shift_L);
    send(mouseAt(GEA::RELEASE, d->getTargetPosition()));
    handler->mouseTimerTimeout();
    ASSERT_EQ(handler->getPickedNodes().size(), 2);

    key(GEA::KEYDOWN, GEA::KEY_Control_R);
    send(mouseAt(GEA::PUSH, aClick));
    key(GEA::KEYUP, GEA::KEY_Control_R);
    send(mouseAt(GEA::RELEASE, aClick));
    handler->mouseTimerTimeout();
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_EQ(handler->getPickedNodes().front(), d);
    EXPECT_FALSE(a->isSelected());

    // Pressed without a key, which then goes down before the timer: a plain click.
    key(GEA::KEYDOWN, GEA::KEY_Shift_L);
    key(GEA::KEYUP, GEA::KEY_Shift_L);
    send(mouseAt(GEA::PUSH, c->getTargetPosition()));
    // Shift is down both when the button is released and when the timeout comes, but it was up at
    // the press, so c replaces the selection.
    key(GEA::KEYDOWN, GEA::KEY_Shift_L);
    send(mouseAt(GEA::RELEASE, c->getTargetPosition()));
    handler->mouseTimerTimeout();
    key(GEA::KEYUP, GEA::KEY_Shift_L);
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_EQ(handler->getPickedNodes().front(), c);
}

// Drawn three times as far out as laid out: centring and dragging work on what is drawn.
class ScaledPickTest : public PickHandlerTest
{
protected:
    void SetUp() override
    {
        PickHandlerTest::SetUp();
        // Set after the base SetUp, which writes 1. The scene reads it in the update, and the cull
        // then turns the squares at their new places.
        App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "3");
        scene->update();
        cullOnce(viewer.get());
    }
    void TearDown() override
    {
        // Put back for later tests in the same process, which share this store.
        App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "1");
        PickHandlerTest::TearDown();
    }
    static osg::Vec3d drawn(const osg::ref_ptr<Data::Node> &node)
    {
        // Where the scene shows the node: d, laid out at (10, 10, 0), is drawn at (30, 30, 0).
        return osg::Vec3d(node->getTargetPosition()) * 3.0;
    }
};

TEST_F(ScaledPickTest, AltClickCentresOnTheDrawnNode)
{
    key(GEA::KEYDOWN, GEA::KEY_Alt_L);
    clickAt(drawn(d));
    key(GEA::KEYUP, GEA::KEY_Alt_L);
    // The target position (10, 10, 0) would be the wrong centre: the camera would look at an empty
    // place.
    EXPECT_NEAR((manipulator->getCenter() - osg::Vec3d(30, 30, 0)).length(), 0.0, 1e-5);
}

TEST_F(ScaledPickTest, DrawnSelectionCentreIsWhereTheSelectionIsSeen)
{
    EXPECT_EQ(handler->getDrawnSelectionCenter(), osg::Vec3f(0, 0, 0));
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(drawn(d));
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_NEAR((handler->getDrawnSelectionCenter() - osg::Vec3f(30, 30, 0)).length(), 0.0f, 1e-4f);
    // The layout-space centre (for meta nodes) stays as it was.
    EXPECT_EQ(handler->getSelectionCenter(true), osg::Vec3f(10, 10, 0));
}

TEST_F(ScaledPickTest, DraggedNodeFollowsThePointerAtItsDepth)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(drawn(d));
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    handler->setSelectionMode(PickHandler::NONE);
    const osg::Vec3d before = toWindow(drawn(d));
    send(mouse(GEA::PUSH, 400, 50, GEA::LEFT_MOUSE_BUTTON));
    send(mouse(GEA::DRAG, 430, 70, GEA::LEFT_MOUSE_BUTTON));
    const osg::Vec3d after = toWindow(drawn(d));
    // The pointer moves 30 pixels right and 20 up, and the drawn node must do the same. At this
    // depth 30 pixels are about 3.46 drawn units, so the target position may change by only a
    // third of that, about 1.15.
    EXPECT_NEAR(after.x() - before.x(), 30.0, 1e-2);
    EXPECT_NEAR(after.y() - before.y(), 20.0, 1e-2);
    EXPECT_NEAR(after.z(), before.z(), 1e-7);
}

// A far camera: the window depth of a node is within 1e-4 of 1, where a float cannot keep
// it; every drag step would move the node along the view.
TEST_F(PickHandlerTest, DragKeepsTheDepthOfADistantNode)
{
    osg::Camera *camera = viewer->getCamera();
    const osg::Vec3d eye(15, 5, 300);
    camera->setViewMatrixAsLookAt(eye, osg::Vec3d(15, 5, 0), osg::Vec3d(0, 1, 0));
    camera->setProjectionMatrixAsPerspective(60.0, windowWidth / windowHeight, 0.01, 5000.0);
    // The camera has moved, so the squares have to be turned to it again before the click.
    cullOnce(viewer.get());
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(d->getTargetPosition());
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    handler->setSelectionMode(PickHandler::NONE);

    // With the near plane at 0.01, one unit of distance at 300 changes the window depth by only
    // about 1.1e-7, while neighbouring floats just below 1 are 6e-8 apart. Rounding to float could
    // shift the node by about half a unit at each step, far beyond the 1e-3 allowed below.
    const double depthBefore = eye.z() - d->getTargetPosition().z();
    send(mouse(GEA::PUSH, 400, 50, GEA::LEFT_MOUSE_BUTTON));
    float x = 400;
    for (int step = 0; step < 40; ++step) {
        // Three pixels right, then two left, 40 steps in all: errors get many chances to add up,
        // while the pointer ends only 20 pixels further, at 420.
        x += step % 2 == 0 ? 3.0f : -2.0f;
        send(mouse(GEA::DRAG, x, 50, GEA::LEFT_MOUSE_BUTTON));
    }
    send(mouse(GEA::RELEASE, x, 50, GEA::LEFT_MOUSE_BUTTON));
    // The node lies on the plane through d facing the camera, here z = 0, so its distance
    // along the view is z's.
    const osg::Vec3f moved = d->getTargetPosition();
    // Shows that the node did move, so that the depth check below is not met by a drag that did
    // nothing.
    EXPECT_NE(moved.x(), 10.0f);
    EXPECT_NEAR(eye.z() - moved.z(), depthBefore, 1e-3);
}

TEST_F(PickHandlerTest, DraggingAnUnselectedNodeMovesAndFixesItAlone)
{
    handler->setSelectionMode(PickHandler::SINGLE);
    clickAt(d->getTargetPosition());
    handler->setSelectionMode(PickHandler::NONE);
    const osg::Vec3d before = toWindow(c->getTargetPosition());

    // The press is on c while d is selected: the node under the pointer takes precedence over the
    // selection, and dragging it does not select it.
    send(mouseAt(GEA::PUSH, c->getTargetPosition()));
    EXPECT_TRUE(send(mouse(GEA::DRAG, before.x() + 15, before.y() - 10, GEA::LEFT_MOUSE_BUTTON)));
    EXPECT_TRUE(c->isFixed());
    EXPECT_FALSE(c->isUsingInterpolation());
    EXPECT_TRUE(c->containsDrawable(c->getSquare().get()));
    EXPECT_FALSE(
        send(mouse(GEA::RELEASE, before.x() + 15, before.y() - 10, GEA::LEFT_MOUSE_BUTTON)));
    EXPECT_TRUE(c->isUsingInterpolation());

    const osg::Vec3d after = toWindow(c->getTargetPosition());
    EXPECT_NEAR(after.x() - before.x(), 15.0, 1e-2);
    EXPECT_NEAR(after.y() - before.y(), -10.0, 1e-2);
    // The selection stays as it was and did not move.
    ASSERT_EQ(handler->getPickedNodes().size(), 1);
    EXPECT_EQ(handler->getPickedNodes().front(), d);
    EXPECT_EQ(d->getTargetPosition(), osg::Vec3f(10, 10, 0));
    EXPECT_FALSE(d->isFixed());
    EXPECT_FALSE(c->isSelected());

    // Pressing on empty space still drags the selection.
    send(mouse(GEA::PUSH, 400, 50, GEA::LEFT_MOUSE_BUTTON));
    EXPECT_TRUE(send(mouse(GEA::DRAG, 410, 50, GEA::LEFT_MOUSE_BUTTON)));
    EXPECT_NE(d->getTargetPosition(), osg::Vec3f(10, 10, 0));
    EXPECT_TRUE(d->isFixed());
}

} // namespace
