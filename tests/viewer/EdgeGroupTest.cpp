/*
 * Tests how an edge group turns a graph's edges into drawable bands: four corners per edge in
 * arrays shared by the plain and the oriented kind, with colours, picking and state sets kept in
 * step. The fixture builds a small graph; a test then puts a group over an edge map, changes an
 * edge, node, camera or setting, calls updateGeometry() as the next frame would, and reads the
 * arrays back. Expected bands come from hand-worked numbers, from the edge's own
 * updateCoordinates() or from bandOf(). The group is given a pointer to its map, so the map has to
 * outlive it.
 */
#include "viewer/EdgeGroup.h"

#include "data/NodeDrawables.h"
#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/FrameWorkers.h"

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geode>
#include <osgUtil/CullVisitor>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgUtil/RenderStage>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using SceneTestGraphs::makeGraph;
using SceneTestGraphs::nodeType;

// Three sides of a 10 by 10 square: a to b, b to c and c to d, with the side from d to a left
// open. e5 and e9 are plain and e7 is oriented, so the oriented edge sits between two plain ones
// and an edge's slot in the shared arrays differs from its place within its kind.
class EdgeGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTestGraphs::setDefaults();
        graph = makeGraph(1);
        // Types, nodes and edges draw their ids from one running count, so the calls below have to
        // keep their order for the edges to get 5, 7 and 9.
        type = nodeType(graph.get());                              // id 1
        auto a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));   // 2
        auto b = graph->addNode("b", type, osg::Vec3f(10, 0, 0));  // 3
        auto c = graph->addNode("c", type, osg::Vec3f(10, 10, 0)); // 4
        e5 = graph->addEdge("e5", a, b, type, false);              // 5
        auto d = graph->addNode("d", type, osg::Vec3f(0, 10, 0));  // 6
        e7 = graph->addEdge("e7", b, c, type, true);               // 7
        // An unconnected node uses up id 8. The edges' ids have gaps while their places in the map
        // are 0, 1 and 2, so taking an id for a place gives a wrong index.
        graph->addNode("spare", type);                             // 8
        e9 = graph->addEdge("e9", c, d, type, false);              // 9
        // Four different components, so a swapped channel or another edge's colour cannot pass for
        // this one.
        e9->setEdgeColor(osg::Vec4f(0.2f, 0.4f, 0.6f, 0.8f));
    }

    // The fixture owns the graph, and type is a bare pointer that is used only while the graph
    // lives. The edges are also held by ref_ptr, so an edge removed from the graph stays alive for
    // the test to inspect.
    std::unique_ptr<Data::Graph> graph;
    Data::Type *type = nullptr;
    osg::ref_ptr<Data::Edge> e5;
    osg::ref_ptr<Data::Edge> e7;
    osg::ref_ptr<Data::Edge> e9;
};

// Gives null when the geometry has no colours or holds them in another type. That is the case for
// groups drawn at once, whose drawing geometries use byte colours and whose picking geometries
// have none.
osg::Vec4Array *colorsOf(osg::Geometry *g)
{
    return dynamic_cast<osg::Vec4Array *>(g->getColorArray());
}

TEST_F(EdgeGroupTest, SharedArraysAndFirstIndexes)
{
    // The slots and places checked below follow from this id order, so the test stops here if the
    // order is different.
    ASSERT_EQ(e5->getId(), 5);
    ASSERT_EQ(e7->getId(), 7);
    ASSERT_EQ(e9->getId(), 9);
    Vwr::EdgeGroup group(graph->getEdges());
    osg::Geometry *plain = group.getEdgeGeometry().get();
    osg::Geometry *oriented = group.getOrientedEdgeGeometry().get();

    ASSERT_EQ(group.getGroup()->getNumChildren(), 2u);
    EXPECT_EQ(group.getGroup()->getChild(0)->asGeode()->getDrawable(0), plain);
    EXPECT_EQ(group.getGroup()->getChild(1)->asGeode()->getDrawable(0), oriented);

    // Three edges times four corners make 12. Both geometries point at the same vertex array, so
    // each one also holds the corners of edges it does not draw itself.
    auto *corners = dynamic_cast<osg::Vec3Array *>(plain->getVertexArray());
    ASSERT_TRUE(corners);
    EXPECT_EQ(corners->size(), 12u);
    EXPECT_EQ(oriented->getVertexArray(), corners);
    EXPECT_EQ(plain->getTexCoordArray(0), oriented->getTexCoordArray(0));
    EXPECT_EQ(plain->getTexCoordArray(0)->getNumElements(), 12u);

    // The first index is four times the edge's place among all edges, not within its kind: e7 is
    // at place 1 and starts at 4, although it is the first primitive set of the oriented geometry.
    EXPECT_EQ(e5->getFirst(), 0);
    EXPECT_EQ(e7->getFirst(), 4);
    EXPECT_EQ(e9->getFirst(), 8);
    ASSERT_EQ(plain->getNumPrimitiveSets(), 2u);
    // The edge object is itself the primitive set, so pointers can be compared directly and the
    // geometry draws whatever range the edge names.
    EXPECT_EQ(plain->getPrimitiveSet(0), e5.get());
    EXPECT_EQ(plain->getPrimitiveSet(1), e9.get());
    ASSERT_EQ(oriented->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(oriented->getPrimitiveSet(0), e7.get());

    ASSERT_EQ(colorsOf(plain)->size(), 2u);
    ASSERT_EQ(colorsOf(oriented)->size(), 1u);
    // Colours are counted within a kind, one per primitive set. e9 is the second plain edge, hence
    // index 1 here, while its corners start at 8.
    EXPECT_EQ((*colorsOf(plain))[1], osg::Vec4f(0.2f, 0.4f, 0.6f, 0.8f));
    EXPECT_EQ(plain->getColorArray()->getBinding(), osg::Array::BIND_PER_PRIMITIVE_SET);
    EXPECT_EQ(oriented->getColorArray()->getBinding(), osg::Array::BIND_PER_PRIMITIVE_SET);

    // Edge 7 runs from (10,0,0) to (10,10,0); side = (0,-10,0) x (0,0,1), normalised.
    EXPECT_EQ((*corners)[4], osg::Vec3f(9, 0, 0));
    // With side (-1,0,0) the four corners are source + side, source - side, destination - side and
    // destination + side, which gives x = 9, 11, 11, 9.
    EXPECT_EQ((*corners)[5], osg::Vec3f(11, 0, 0));
    EXPECT_EQ((*corners)[6], osg::Vec3f(11, 10, 0));
    EXPECT_EQ((*corners)[7], osg::Vec3f(9, 10, 0));
}

// Drawn edge by edge or all at once (the group then keeps a texture repeat count per band
// instead of its texture coordinates), every edge's own band (picking, the selection outline
// and the camera fitter read it) is the band the edge computes itself.
TEST_F(EdgeGroupTest, BandsMatchTheEdgesOwnComputation)
{
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    // A slanted view makes the sides of the bands differ from the straight-down case, so the group
    // has to take the camera into account to match.
    camera->setViewMatrixAsLookAt(osg::Vec3d(3, -40, 25), osg::Vec3d(5, 5, 0), osg::Vec3d(0, 0, 1));
    for (const auto &e : {e5, e7, e9})
        e->setCamera(camera);
    // The scale multiplies the unit side vector, so a band is 1.5 wide here. It is set before the
    // groups are built.
    App::ConfigStore::getInstance()->setValue("Viewer.Textures.EdgeScale", "0.75");
    for (bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "drawn at once" : "drawn edge by edge");
        Vwr::EdgeGroup group(graph->getEdges());
        group.setDrawnAtOnce(atOnce);
        group.updateGeometry();
        auto *corners = dynamic_cast<osg::Vec3Array *>(group.getEdgeGeometry()->getVertexArray());
        auto *tex = dynamic_cast<osg::Vec2Array *>(group.getEdgeGeometry()->getTexCoordArray(0));
        ASSERT_TRUE(corners);
        EXPECT_EQ(tex == nullptr, atOnce);
        int k = 0;
        for (const auto &e : {e5, e7, e9}) {
            // The group also keeps the edge's own arrays current (picking reads them).
            for (int i = 0; i < 4; ++i) {
                // The edges are taken in map order, so k is the edge's place and 4 * k its first
                // corner.
                EXPECT_EQ((*corners)[4 * k + i], (*e->getCoordinates())[i]);
                if (tex) {
                    EXPECT_EQ((*tex)[4 * k + i], (*e->getEdgeTexCoords())[i]);
                }
            }
            // Copies are taken because updateCoordinates() writes into the edge's own arrays.
            // Reading them only afterwards would compare the edge's result with itself.
            const std::vector<osg::Vec3f> before(e->getCoordinates()->begin(),
                                                 e->getCoordinates()->end());
            const std::vector<osg::Vec2f> beforeTex(e->getEdgeTexCoords()->begin(),
                                                    e->getEdgeTexCoords()->end());
            // Corner 2 lies at the destination end, where x holds the repeat count. A count above
            // 1 shows that the comparison below is made on a real repeat and not on a default.
            EXPECT_GT(beforeTex[2].x(), 1.0f) << "the texture repeats along the band";
            const float length = e->getLength();
            e->updateCoordinates(e->getSrcNode()->getCurrentPosition(),
                                 e->getDstNode()->getCurrentPosition());
            for (int i = 0; i < 4; ++i) {
                // The comparison is exact, with no tolerance: the group and the edge have to
                // arrive at the same floats, not merely close ones.
                EXPECT_EQ(before[i], (*e->getCoordinates())[i]) << "edge " << e->getId();
                EXPECT_EQ(beforeTex[i], (*e->getEdgeTexCoords())[i]) << "edge " << e->getId();
            }
            EXPECT_FLOAT_EQ(length, e->getLength());
            ++k;
        }
    }
}

// Each band turns to its own edge's camera, also with more cameras than a band's one byte
// of camera place counts and with the edges read in several ranges, each finding the
// cameras in its own order.
TEST_F(EdgeGroupTest, EveryBandTurnsToItsEdgesCamera)
{
    osg::ref_ptr<osg::Camera> shared = new osg::Camera;
    shared->setViewMatrixAsLookAt(osg::Vec3d(3, -40, 25), osg::Vec3d(5, 5, 0), osg::Vec3d(0, 0, 1));
    for (const auto &e : {e5, e7, e9})
        e->setCamera(shared);
    std::vector<osg::ref_ptr<Data::Edge>> edges{e5, e7, e9};
    std::vector<osg::ref_ptr<osg::Camera>> cameras;
    // 320 cameras of their own and the shared one: past what a byte counts.
    for (int i = 0; i < 400; ++i) {
        // All 400 edges run from a (0,0,0) to c (10,10,0), so their bands differ only through the
        // camera. An edge given the wrong camera therefore shows up as a wrong band. Every third
        // edge is oriented, which mixes both kinds into the run.
        auto edge = graph->addEdge(QString("c%1").arg(i), e5->getSrcNode(), e9->getSrcNode(), type,
                                   i % 3 == 0);
        // Every fifth edge turns to the shared camera again, in the second range too.
        if (i % 5 == 4) {
            edge->setCamera(shared);
        } else {
            osg::ref_ptr<osg::Camera> camera = new osg::Camera;
            // The eye circles at radius 50 while the target is about 7 from the axis, so the line
            // of sight is never parallel to the up vector, not even when i % 7 is 0 and the eye
            // lies in the plane of the graph.
            camera->setViewMatrixAsLookAt(osg::Vec3d(std::sin(i) * 50, std::cos(i) * 50, i % 7),
                                          osg::Vec3d(5, 5, 0), osg::Vec3d(0, 0, 1));
            edge->setCamera(camera);
            cameras.push_back(camera);
        }
        edges.push_back(edge);
    }
    // The threshold is static and would carry over into other tests, so it is put back at the end.
    // The checks in between are EXPECTs, which do not leave the test early, so a mismatch still
    // reaches the restoring call.
    const size_t saved = Vwr::FrameWorkers::getParallelFrom();
    // A threshold of 0 splits the work at any edge count, while 2^30 is far above the 403 edges
    // here and keeps them in one pass. The first round also draws at once and the second edge by
    // edge.
    for (size_t parallelFrom : {size_t(0), size_t(1) << 30}) {
        SCOPED_TRACE(parallelFrom == 0 ? "in ranges" : "in one pass");
        Vwr::FrameWorkers::setParallelFrom(parallelFrom);
        Vwr::EdgeGroup group(graph->getEdges());
        group.setDrawnAtOnce(parallelFrom == 0);
        group.updateGeometry();
        for (const auto &e : edges) {
            // Copied before updateCoordinates() overwrites the edge's array with the reference
            // result.
            const std::vector<osg::Vec3f> made(e->getCoordinates()->begin(),
                                               e->getCoordinates()->end());
            e->updateCoordinates(e->getSrcNode()->getCurrentPosition(),
                                 e->getDstNode()->getCurrentPosition());
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(made[i], (*e->getCoordinates())[i]) << "edge " << e->getId();
        }
    }
    // Shows that the loop really went past one byte: 80 of the 400 edges reuse the shared camera,
    // which leaves 320 of their own.
    EXPECT_GT(cameras.size(), 255u);
    Vwr::FrameWorkers::setParallelFrom(saved);
}

TEST_F(EdgeGroupTest, UpdateFollowsTheDrawnPositions)
{
    Vwr::EdgeGroup group(graph->getEdges());
    // Stands e5 upright along the z axis, parallel to the view direction used when no camera is
    // set.
    e5->getDstNode()->setCurrentPosition(osg::Vec3f(0, 0, 20));
    e5->getSrcNode()->setCurrentPosition(osg::Vec3f(0, 0, 0));
    group.updateGeometry();
    auto *corners = dynamic_cast<osg::Vec3Array *>(group.getEdgeGeometry()->getVertexArray());
    // (0,0,-20) x (0,0,1) is zero: the band degenerates but keeps its slot.
    EXPECT_EQ((*corners)[2], osg::Vec3f(0, 0, 20));
    // Still three edges with four corners: a band without width is kept, so the slots after it do
    // not shift.
    EXPECT_EQ(corners->size(), 12u);
    // The bound covers the new corners.
    EXPECT_GE(group.getEdgeGeometry()->getBoundingBox().zMax(), 20.0f);
}

TEST_F(EdgeGroupTest, SelectedEdgeIsBlackAndItsColourComesBack)
{
    Vwr::EdgeGroup group(graph->getEdges());
    // Taken once and read after each frame, which works because the group rewrites the colours in
    // place and does not swap the array.
    osg::Vec4Array *colors = colorsOf(group.getEdgeGeometry().get());
    e9->setSelected(true);
    group.updateGeometry();
    // Opaque black replaces the whole colour, alpha included: 0.8 becomes 1.
    EXPECT_EQ((*colors)[1], osg::Vec4f(0, 0, 0, 1));
    EXPECT_EQ(colorsOf(group.getEdgeGeometry().get()), colors);
    e9->setSelected(false);
    group.updateGeometry();
    EXPECT_EQ((*colors)[1], osg::Vec4f(0.2f, 0.4f, 0.6f, 0.8f));
    // The oriented kind has its own colour array, where e7 is the only entry and so has index 0.
    e7->setSelected(true);
    group.updateGeometry();
    EXPECT_EQ((*colorsOf(group.getOrientedEdgeGeometry().get()))[0], osg::Vec4f(0, 0, 0, 1));
}

TEST_F(EdgeGroupTest, SelectedEdgeTakesTheSelectionColourWhenOneIsSet)
{
    // The components are passed as text, in the order red, green, blue, alpha, and are set before
    // the group is built.
    SceneTestGraphs::setSelectionColor("1", "1", "0.5", "1");
    Vwr::EdgeGroup group(graph->getEdges());
    osg::Vec4Array *colors = colorsOf(group.getEdgeGeometry().get());
    e9->setSelected(true);
    group.updateGeometry();
    EXPECT_EQ((*colors)[1], osg::Vec4f(1, 1, 0.5f, 1));
    e9->setSelected(false);
    group.updateGeometry();
    EXPECT_EQ((*colors)[1], osg::Vec4f(0.2f, 0.4f, 0.6f, 0.8f));
    // Other tests expect a selected edge to be black, which holds only while no selection colour
    // is set.
    SceneTestGraphs::clearSelectionColor();
}

// A change to one edge's look between frames, and what the next frame must show for it.
struct LookCase
{
    const char *name;
    // A plain function pointer, so the lambdas in the table must not capture anything. It is
    // applied to e9.
    void (*change)(Data::Edge *edge);
    osg::Vec4f color;
    // False when the edge's band is expected to collapse to the origin, although its slot and its
    // colour stay.
    bool drawn;
};
// googletest finds this overload through the argument's type and prints the case's name instead of
// its raw bytes.
void PrintTo(const LookCase &c, std::ostream *os)
{
    *os << c.name;
}

class EdgeLookTest : public EdgeGroupTest, public ::testing::WithParamInterface<LookCase>
{};

// The group keeps what the edges look like between frames: every kind of change still shows
// in the very next frame, and only in the changed edge.
TEST_P(EdgeLookTest, ShowsInTheNextFrame)
{
    Vwr::EdgeGroup group(graph->getEdges());
    // Two frames with no change between them let the group settle, so the change below meets looks
    // that are already kept and has to be noticed against them.
    group.updateGeometry();
    group.updateGeometry();
    osg::Vec4Array *colors = colorsOf(group.getEdgeGeometry().get());
    auto *corners = dynamic_cast<osg::Vec3Array *>(group.getEdgeGeometry()->getVertexArray());
    const osg::Vec4f e5Color = (*colors)[0];
    // A copy of e5's four corners, which have to come through the change to e9 untouched.
    const std::vector<osg::Vec3f> e5Band(corners->begin(), corners->begin() + 4);

    GetParam().change(e9.get());
    group.updateGeometry();
    EXPECT_EQ((*colors)[1], GetParam().color);
    // Indexes 8 and 10 are one corner at each end of e9. Drawn, they are (10,9,0) and (0,11,0); an
    // edge that is not drawn has both at the origin.
    const bool drawn = (*corners)[8] != osg::Vec3f() || (*corners)[10] != osg::Vec3f();
    EXPECT_EQ(drawn, GetParam().drawn);
    EXPECT_EQ((*colors)[0], e5Color);
    EXPECT_EQ(std::vector<osg::Vec3f>(corners->begin(), corners->begin() + 4), e5Band);
}

// Each case starts from e9's own colour (0.2, 0.4, 0.6, 0.8). Hidden and Unlinked expect that
// colour unchanged and only the band gone. The case names become test name suffixes, so they have
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryChange, EdgeLookTest,
    ::testing::Values(LookCase{"OwnColour",
                               [](Data::Edge *e) { e->setEdgeColor(osg::Vec4f(1, 0, 0, 1)); },
                               osg::Vec4f(1, 0, 0, 1), true},
                      LookCase{"ViewColour",
                               [](Data::Edge *e) { e->setViewColor(osg::Vec4f(0, 1, 0, 1)); },
                               osg::Vec4f(0, 1, 0, 1), true},
                      LookCase{"ViewColourCleared",
                               [](Data::Edge *e) {
                                   // Setting and clearing happen within one frame, so the edge
                                   // must fall back to its own colour and green must never reach
                                   // the array.
                                   e->setViewColor(osg::Vec4f(0, 1, 0, 1));
                                   e->clearViewColor();
                               },
                               osg::Vec4f(0.2f, 0.4f, 0.6f, 0.8f), true},
                      LookCase{"Dimmed", [](Data::Edge *e) { e->setDimmed(true); },
                               Data::dimmedColor(osg::Vec4f(0.2f, 0.4f, 0.6f, 0.8f)), true},
                      LookCase{"Selected", [](Data::Edge *e) { e->setSelected(true); },
                               osg::Vec4f(0, 0, 0, 1), true},
                      LookCase{"Hidden", [](Data::Edge *e) { e->setViewHidden(true); },
                               osg::Vec4f(0.2f, 0.4f, 0.6f, 0.8f), false},
                      LookCase{"Unlinked", [](Data::Edge *e) { e->unlinkNodes(); },
                               osg::Vec4f(0.2f, 0.4f, 0.6f, 0.8f), false}),
    [](const ::testing::TestParamInfo<LookCase> &param) { return std::string(param.param.name); });

// The band of an edge between its ends' drawn positions, turned to the camera's view, as the
// edge computes its own (Data::Edge::updateCoordinates).
std::vector<osg::Vec3f> bandOf(const Data::Edge *edge, const osg::Camera *camera, float scale)
{
    osg::Vec3d eye;
    osg::Vec3d centre;
    osg::Vec3d up;
    // The look distance of 1 only places the centre on the line of sight. Just the direction from
    // centre to eye is used, so its value does not affect the band.
    camera->getViewMatrixAsLookAt(eye, centre, up, 1.0);
    osg::Vec3d view = eye - centre;
    view.normalize();
    const osg::Vec3d s(edge->getSrcNode()->getCurrentPosition());
    const osg::Vec3d d(edge->getDstNode()->getCurrentPosition());
    // The cross product is perpendicular to both the edge and the view, which turns the band's
    // flat side to the viewer. For an edge along the line of sight it is zero, and the band has no
    // width.
    osg::Vec3d side = (s - d) ^ view;
    side.normalize();
    side *= scale;
    // The corners go round the band, two at the source and then two at the destination, in the
    // order the group stores them. The full width is twice the scale.
    return {osg::Vec3f(s + side), osg::Vec3f(s - side), osg::Vec3f(d - side), osg::Vec3f(d + side)};
}

// A frame in which nothing moved leaves the arrays as they are (nothing to send to the
// graphics card again); a moved end, a turned camera or another scale redo the bands.
TEST_F(EdgeGroupTest, BandsAreRedoneWhenTheirEndsTheViewOrTheScaleChange)
{
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setViewMatrixAsLookAt(osg::Vec3d(3, -40, 25), osg::Vec3d(5, 5, 0), osg::Vec3d(0, 0, 1));
    for (const auto &e : {e5, e7, e9})
        e->setCamera(camera);
    Vwr::EdgeGroup group(graph->getEdges());
    group.updateGeometry();
    auto *corners = dynamic_cast<osg::Vec3Array *>(group.getEdgeGeometry()->getVertexArray());
    // Reads the group's array afresh on each call through a pointer taken once, so it also relies
    // on the group keeping the same array object. The tolerance allows for rounding, since
    // bandOf() works in doubles up to its result.
    const auto expectBands = [&](float scale, const char *when) {
        for (const auto &e : {e5, e7, e9}) {
            const std::vector<osg::Vec3f> band(corners->begin() + e->getFirst(),
                                               corners->begin() + e->getFirst() + 4);
            const std::vector<osg::Vec3f> expected = bandOf(e.get(), camera.get(), scale);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR((band[i] - expected[i]).length(), 0.0f, 1e-4f)
                    << when << ", edge " << e->getId() << ", corner " << i;
        }
    };
    expectBands(1.0f, "first frame");

    // OSG uploads an array again when its modified count changes, so an unchanged count means a
    // still frame costs no transfer.
    const unsigned int written = corners->getModifiedCount();
    group.updateGeometry();
    EXPECT_EQ(corners->getModifiedCount(), written) << "nothing moved";

    // Only e9 ends at d, so a single band changes, yet the whole array has to be marked as
    // modified.
    e9->getDstNode()->setCurrentPosition(osg::Vec3f(-5, 12, 3));
    group.updateGeometry();
    EXPECT_NE(corners->getModifiedCount(), written);
    expectBands(1.0f, "an end moved");
    // The two corners at the moved end lie evenly around z = 3, so one of them is at least that
    // high whichever way the band is turned.
    EXPECT_GE(group.getEdgeGeometry()->getBoundingBox().zMax(), 3.0f);

    camera->setViewMatrixAsLookAt(osg::Vec3d(-30, 8, -12), osg::Vec3d(0, 0, 0),
                                  osg::Vec3d(0, 0, 1));
    group.updateGeometry();
    expectBands(1.0f, "the camera turned");

    // Neither an end nor the camera changes here, so the scale alone has to trigger the new bands.
    App::ConfigStore::getInstance()->setValue("Viewer.Textures.EdgeScale", "2.5");
    group.updateGeometry();
    expectBands(2.5f, "another scale");
    // The length is measured between the ends, (0,0,0) and (10,0,0), so neither the view nor the
    // scale affects it.
    EXPECT_FLOAT_EQ(e5->getLength(), 10.0f);
}

// The corners a drawn geometry draws: its one range, which covers its arrays exactly.
size_t drawnCorners(const osg::Geometry *geometry)
{
    const auto *range = dynamic_cast<const osg::DrawArrays *>(geometry->getPrimitiveSet(0));
    if (!range || range->getFirst() != 0
        || unsigned(range->getCount()) != geometry->getVertexArray()->getNumElements()
        || geometry->getTexCoordArray(0)->getNumElements() != unsigned(range->getCount())
        || geometry->getColorArray()->getNumElements() != unsigned(range->getCount()))
        return size_t(-1);
    return size_t(range->getCount());
}

// The drawn geometry of a kind holds exactly the bands of the listed edges, as the picking
// geometries hold them.
// (edgeMap: the group's edges, whose places are their order there.)
void expectDrawnBands(Vwr::EdgeGroup &group, const Data::Graph::EdgeMap &edgeMap, bool oriented,
                      const char *when)
{
    // Needs a group that is drawn at once, as there is no drawn geometry otherwise. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    SCOPED_TRACE(when);
    osg::Geometry *drawn = group.getDrawnGeometry(oriented).get();
    const auto *corners = dynamic_cast<const osg::Vec3Array *>(drawn->getVertexArray());
    const auto *tex = dynamic_cast<const osg::Vec2Array *>(drawn->getTexCoordArray(0));
    const auto *all =
        dynamic_cast<const osg::Vec3Array *>(group.getEdgeGeometry()->getVertexArray());
    ASSERT_TRUE(corners && tex && all);
    // No texture coordinates of every edge: only the drawn ones have theirs.
    EXPECT_EQ(group.getEdgeGeometry()->getTexCoordArray(0), nullptr);
    // The drawn lists hold places in the map, not ids, so the edges are laid out in map order to
    // look them up.
    std::vector<const Data::Edge *> places;
    for (auto it = edgeMap.constBegin(); it != edgeMap.constEnd(); ++it)
        places.push_back(it.value().get());
    const std::vector<std::uint32_t> &edges = group.getDrawnEdges(oriented);
    ASSERT_EQ(drawnCorners(drawn), 4 * edges.size());
    for (size_t i = 0; i < edges.size(); ++i) {
        ASSERT_LT(edges[i], places.size());
        const Data::Edge *edge = places[edges[i]];
        ASSERT_EQ(edge->isOriented(), oriented);
        const osg::Vec3f s = edge->getSrcNode()->getCurrentPosition();
        const osg::Vec3f d = edge->getDstNode()->getCurrentPosition();
        // Corner 2 carries the repeat count at the destination end. The count is worked out for a
        // scale of 1, so this helper suits only tests that leave the scale at that.
        EXPECT_EQ((*tex)[4 * i + 2].x(), Data::Edge::textureRepeat((s - d).length(), 1.0f))
            << "edge " << i;
        for (size_t c = 0; c < 4; ++c) {
            // The drawn arrays are packed while the full array has a slot for every edge. With
            // plain places {0, 2}, drawn corners 4 to 7 match corners 8 to 11 of the full array.
            EXPECT_EQ((*corners)[4 * i + c], (*all)[4 * edges[i] + c]) << "edge " << i;
            EXPECT_EQ((*corners)[4 * i + c], (*edge->getCoordinates())[c]) << "edge " << i;
            EXPECT_EQ((*tex)[4 * i + c], (*edge->getEdgeTexCoords())[c]) << "edge " << i;
        }
    }
}

// Drawn at once, each kind is one range over arrays of its own that hold the drawn bands
// with a colour per corner; the edges' own geodes stay for picking but are no longer drawn
// (nor given buffer objects or colours), and the drawing geodes are not picked.
TEST_F(EdgeGroupTest, DrawnAtOnceOneListPerKind)
{
    e7->setEdgeColor(osg::Vec4f(1, 0.5f, 0, 1));
    Vwr::EdgeGroup group(graph->getEdges());
    group.setDrawnAtOnce(true);
    group.updateGeometry();
    // Children 0 and 1 remain the picking geodes, and 2 and 3 are the drawing ones for plain and
    // oriented edges.
    ASSERT_EQ(group.getGroup()->getNumChildren(), 4u);
    osg::Geometry *plain = group.getDrawnGeometry(false).get();
    osg::Geometry *oriented = group.getDrawnGeometry(true).get();
    ASSERT_TRUE(plain && oriented);
    EXPECT_EQ(group.getDrawnEdges(false), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(group.getDrawnEdges(true), (std::vector<std::uint32_t>{1}));
    expectDrawnBands(group, *graph->getEdges(), false, "plain");
    expectDrawnBands(group, *graph->getEdges(), true, "oriented");
    EXPECT_NE(plain->getVertexArray(), group.getEdgeGeometry()->getVertexArray());
    EXPECT_NE(plain->getVertexArray(), oriented->getVertexArray());
    EXPECT_TRUE(plain->getUseVertexBufferObjects());
    for (osg::Geometry *picking :
         {group.getEdgeGeometry().get(), group.getOrientedEdgeGeometry().get()}) {
        EXPECT_FALSE(picking->getUseVertexBufferObjects());
        EXPECT_EQ(picking->getColorArray(), nullptr);
        EXPECT_EQ(picking->getVertexArray()->getVertexBufferObject(), nullptr);
    }
    const auto *colours = dynamic_cast<const osg::Vec4ubArray *>(plain->getColorArray());
    const auto *orientedColours = dynamic_cast<const osg::Vec4ubArray *>(oriented->getColorArray());
    ASSERT_TRUE(colours && orientedColours);
    EXPECT_EQ(plain->getColorArray()->getBinding(), osg::Array::BIND_PER_VERTEX);
    // Floats become bytes by scaling to 255 with rounding: 0.5 gives 127.5 and is stored as 128.
    EXPECT_EQ((*orientedColours)[1], osg::Vec4ub(255, 128, 0, 255));
    // Corner 7 is the last one of e9, the second plain band. Its colour works out as 0.2 * 255 =
    // 51, then 102, 153 and 204.
    EXPECT_EQ((*colours)[7], osg::Vec4ub(51, 102, 153, 204));
    EXPECT_EQ(group.getGroup()->getChild(2)->getStateSet(), group.getEdgeStateSet().get());
    EXPECT_EQ(group.getGroup()->getChild(3)->getStateSet(), group.getOrientedEdgeStateSet().get());
    // A selection shows in the corners' colours of the next frame.
    e9->setSelected(true);
    group.updateGeometry();
    // Corner 4 is e9's first. The pointer was taken before this frame, so the colours have to be
    // rewritten in the same array.
    EXPECT_EQ((*colours)[4], osg::Vec4ub(0, 0, 0, 255));
    // A moved end shows in the drawn band of the next frame.
    e9->getDstNode()->setCurrentPosition(osg::Vec3f(-4, 12, 2));
    group.updateGeometry();
    expectDrawnBands(group, *graph->getEdges(), false, "an end moved");

    // Culled, only the drawing geometries are drawn; an intersector finds the edges' own.
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setViewport(0, 0, 200, 200);
    camera->setProjectionMatrixAsPerspective(40.0, 1.0, 1.0, 1000.0);
    // Looking down at the middle of e5.
    camera->setViewMatrixAsLookAt(osg::Vec3d(5, 0, 60), osg::Vec3d(5, 0, 0), osg::Vec3d(0, 1, 0));
    camera->addChild(group.getGroup().get());
    // The cull traversal is set up by hand, without a viewer: it needs a state graph and a render
    // stage to fill, and the viewport and both matrices in place before the group is visited.
    osg::ref_ptr<osgUtil::CullVisitor> cull = new osgUtil::CullVisitor;
    osg::ref_ptr<osgUtil::StateGraph> stateGraph = new osgUtil::StateGraph;
    osg::ref_ptr<osgUtil::RenderStage> stage = new osgUtil::RenderStage;
    cull->setStateGraph(stateGraph.get());
    cull->setRenderStage(stage.get());
    cull->pushViewport(camera->getViewport());
    cull->pushProjectionMatrix(new osg::RefMatrix(camera->getProjectionMatrix()));
    cull->pushModelViewMatrix(new osg::RefMatrix(camera->getViewMatrix()),
                              osg::Transform::ABSOLUTE_RF);
    group.getGroup()->accept(*cull);
    std::set<const osg::Drawable *> culled;
    // A std::function, because the lambda calls itself for nested bins; the transparent bin the
    // edges ask for is one of those. Leaves are gathered from both lists, since sorting by depth
    // moves them out of the state graphs into the bin's own list.
    std::function<void(osgUtil::RenderBin *)> collect = [&](osgUtil::RenderBin *bin) {
        for (osgUtil::RenderLeaf *leaf : bin->getRenderLeafList())
            culled.insert(leaf->getDrawable());
        for (osgUtil::StateGraph *graphLeaves : bin->getStateGraphList())
            for (const osg::ref_ptr<osgUtil::RenderLeaf> &leaf : graphLeaves->_leaves)
                culled.insert(leaf->getDrawable());
        for (auto &entry : bin->getRenderBinList())
            collect(entry.second.get());
    };
    stage->sort();
    collect(stage.get());
    EXPECT_EQ(culled, (std::set<const osg::Drawable *>{plain, oriented}));

    // The ray runs straight down through the middle of e5, whose band covers y from -1 to 1 there,
    // so it has to hit at least one band.
    osg::ref_ptr<osgUtil::LineSegmentIntersector> picker =
        new osgUtil::LineSegmentIntersector(osg::Vec3d(5, 0, 60), osg::Vec3d(5, 0, -60));
    osgUtil::IntersectionVisitor visitor(picker.get());
    group.getGroup()->accept(visitor);
    ASSERT_FALSE(picker->getIntersections().empty());
    for (const auto &hit : picker->getIntersections())
        EXPECT_TRUE(hit.drawable == group.getEdgeGeometry()
                    || hit.drawable == group.getOrientedEdgeGeometry());

    // Switching back drops the drawing geodes and their lists at once, before another frame is
    // made.
    group.setDrawnAtOnce(false);
    EXPECT_EQ(group.getGroup()->getNumChildren(), 2u);
    EXPECT_FALSE(group.getDrawnGeometry(false).valid());
    EXPECT_TRUE(group.getDrawnEdges(false).empty());
    // The picking geometries draw again, with a colour per edge.
    group.updateGeometry();
    EXPECT_TRUE(group.getEdgeGeometry()->getUseVertexBufferObjects());
    EXPECT_NE(group.getEdgeGeometry()->getVertexArray()->getVertexBufferObject(), nullptr);
    // Drawn at once, these geometries had no colours, so the arrays have to be built anew: two
    // plain entries and one oriented.
    ASSERT_TRUE(colorsOf(group.getEdgeGeometry().get()));
    ASSERT_EQ(colorsOf(group.getEdgeGeometry().get())->size(), 2u);
    EXPECT_EQ((*colorsOf(group.getOrientedEdgeGeometry().get()))[0], osg::Vec4f(1, 0.5f, 0, 1));
}

// With a budget, a moving frame draws every k-th edge of each kind and asks for another
// frame; the first still frame draws them all again.
TEST_F(EdgeGroupTest, MovingFramesDrawAShareStillFramesAll)
{
    // Node a is the source of e5 and of the five added edges, so moving it later shifts six of the
    // seven plain bands.
    auto a = e5->getSrcNode();
    std::vector<osg::ref_ptr<Data::Edge>> more;
    for (int i = 0; i < 5; ++i)
        more.push_back(graph->addEdge(QString("x%1").arg(i), a, e9->getDstNode(), type, false));
    Vwr::EdgeGroup group(graph->getEdges());
    group.setDrawnAtOnce(true, 2);
    // A new group's first frame counts as moving. A step of four keeps places 0 and 4 of the seven
    // plain edges, hence two bands.
    group.updateGeometry();
    // Seven plain edges, every fourth of them, and the single oriented one.
    EXPECT_TRUE(group.isThinned());
    EXPECT_EQ(drawnCorners(group.getDrawnGeometry(false).get()), 2u * 4u);
    EXPECT_EQ(drawnCorners(group.getDrawnGeometry(true).get()), 4u);

    // This is the extra frame the thinned one asked for. With nothing moved since, the budget no
    // longer applies.
    group.updateGeometry();
    EXPECT_FALSE(group.isThinned()) << "nothing moved";
    EXPECT_EQ(drawnCorners(group.getDrawnGeometry(false).get()), 7u * 4u);

    a->setCurrentPosition(osg::Vec3f(3, 3, 3));
    group.updateGeometry();
    EXPECT_TRUE(group.isThinned());
    group.updateGeometry();
    EXPECT_FALSE(group.isThinned());
    // A step too small to be seen redoes the bands but draws them all: the gliding tail of a
    // move does not keep the view drawing.
    a->setCurrentPosition(osg::Vec3f(3.001f, 3, 3));
    group.updateGeometry();
    EXPECT_FALSE(group.isThinned());
    auto *corners = dynamic_cast<osg::Vec3Array *>(group.getEdgeGeometry()->getVertexArray());
    // The first two corners are source + side and source - side, so their mean is the source
    // itself. It reads 3.001, which shows that the small step was not dropped.
    EXPECT_FLOAT_EQ(((*corners)[0] + (*corners)[1]).x() * 0.5f, 3.001f);

    group.setDrawnAtOnce(true, 0);
    a->setCurrentPosition(osg::Vec3f(4, 4, 4));
    group.updateGeometry();
    EXPECT_FALSE(group.isThinned()) << "no budget: always all";
    EXPECT_EQ(drawnCorners(group.getDrawnGeometry(false).get()), 7u * 4u);

    // A still budget thins the still frames too, without asking for more frames.
    group.setDrawnAtOnce(true, 0, 4);
    group.updateGeometry();
    EXPECT_FALSE(group.isThinned());
    // Four bands out of seven means every second one: places 0, 2, 4 and 6.
    EXPECT_EQ(drawnCorners(group.getDrawnGeometry(false).get()), 4u * 4u);
    expectDrawnBands(group, *graph->getEdges(), false, "a still share");
    expectDrawnBands(group, *graph->getEdges(), true, "a still share");
}

// For a pick, only the edges whose band reaches into the pick rectangle stay in the picking
// geometries, in their order; afterwards every edge is back.
TEST_F(EdgeGroupTest, PickingNarrowsToTheEdgesNearTheRectangle)
{
    Vwr::EdgeGroup group(graph->getEdges());
    group.updateGeometry();
    // Looking straight down at the square a-b-c-d (0..10 on x and y).
    const osg::Matrixd mvp =
        osg::Matrixd::lookAt(osg::Vec3d(5, 5, 50), osg::Vec3d(5, 5, 0), osg::Vec3d(0, 1, 0))
        * osg::Matrixd::perspective(30.0, 1.0, 1.0, 100.0);
    // Projects a point and divides by w, giving the -1 to 1 coordinates in which narrowPicking()
    // takes its rectangle.
    const auto ndc = [&](const osg::Vec3d &p) {
        const osg::Vec4d c = osg::Vec4d(p, 1.0) * mvp;
        return osg::Vec2d(c.x() / c.w(), c.y() / c.w());
    };
    const osg::Vec2d nearE5 = ndc(osg::Vec3d(5, 0, 0));
    // Half the side of the pick rectangle. The view spans about 13.4 units each way at z = 0, so
    // this is roughly 0.13 units, well within e5's band, which reaches from y = -1 to 1.
    const float h = 0.01f;
    group.narrowPicking(mvp, float(nearE5.x()) - h, float(nearE5.y()) - h, float(nearE5.x()) + h,
                        float(nearE5.y()) + h);
    osg::Geometry *plain = group.getEdgeGeometry().get();
    ASSERT_EQ(plain->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(plain->getPrimitiveSet(0), e5.get());
    EXPECT_EQ(group.getOrientedEdgeGeometry()->getNumPrimitiveSets(), 0u);

    // The middle of the square: no band reaches it.
    const osg::Vec2d middle = ndc(osg::Vec3d(5, 5, 0));
    group.narrowPicking(mvp, float(middle.x()) - h, float(middle.y()) - h, float(middle.x()) + h,
                        float(middle.y()) + h);
    EXPECT_EQ(plain->getNumPrimitiveSets(), 0u);

    group.widenPicking();
    ASSERT_EQ(plain->getNumPrimitiveSets(), 2u);
    EXPECT_EQ(plain->getPrimitiveSet(0), e5.get());
    EXPECT_EQ(plain->getPrimitiveSet(1), e9.get());
    ASSERT_EQ(group.getOrientedEdgeGeometry()->getNumPrimitiveSets(), 1u);

    // The whole view: every edge.
    group.narrowPicking(mvp, -1, -1, 1, 1);
    EXPECT_EQ(plain->getNumPrimitiveSets(), 2u);
    EXPECT_EQ(group.getOrientedEdgeGeometry()->getNumPrimitiveSets(), 1u);
    // A frame widens what a pick left narrowed.
    group.narrowPicking(mvp, float(middle.x()) - h, float(middle.y()) - h, float(middle.x()) + h,
                        float(middle.y()) + h);
    group.updateGeometry();
    EXPECT_EQ(plain->getNumPrimitiveSets(), 2u);
}

TEST_F(EdgeGroupTest, StateSets)
{
    Vwr::EdgeGroup group(graph->getEdges());
    osg::StateSet *plain = group.getEdgeStateSet().get();
    osg::StateSet *oriented = group.getOrientedEdgeStateSet().get();
    EXPECT_EQ(group.getGroup()->getChild(0)->getStateSet(), plain);
    EXPECT_EQ(group.getGroup()->getChild(1)->getStateSet(), oriented);
    for (osg::StateSet *ss : {plain, oriented}) {
        // Modes carry override and protected bits besides on and off, so only the ON bit is
        // tested.
        EXPECT_EQ(ss->getMode(GL_LIGHTING) & osg::StateAttribute::ON, 0u);
        EXPECT_NE(ss->getMode(GL_DEPTH_TEST) & osg::StateAttribute::ON, 0u);
        EXPECT_EQ(ss->getRenderingHint(), static_cast<int>(osg::StateSet::TRANSPARENT_BIN));
        auto *depth = dynamic_cast<osg::Depth *>(ss->getAttribute(osg::StateAttribute::DEPTH));
        ASSERT_TRUE(depth);
        // Bands are tested against the depth buffer but do not write to it, so blended bands do
        // not cut each other out.
        EXPECT_EQ(depth->getFunction(), osg::Depth::LESS);
        EXPECT_FALSE(depth->getWriteMask());
    }
    // The same Depth object serves both state sets, so a change to it affects both kinds.
    EXPECT_EQ(plain->getAttribute(osg::StateAttribute::DEPTH),
              oriented->getAttribute(osg::StateAttribute::DEPTH));
    EXPECT_TRUE(plain->getAttribute(osg::StateAttribute::BLENDFUNC));
    // Blending is on for oriented edges too, but their state set names no blend function of its
    // own.
    EXPECT_FALSE(oriented->getAttribute(osg::StateAttribute::BLENDFUNC));
    EXPECT_NE(oriented->getMode(GL_BLEND) & osg::StateAttribute::ON, 0u);
}

TEST_F(EdgeGroupTest, MetaEdgesAddedAndRemovedBetweenFrames)
{
    SceneTestGraphs::selectMetaLayout(graph.get());
    Data::Type *metaType = graph->getNodeMetaType();
    auto meta = graph->addNode("meta", metaType, osg::Vec3f(5, 5, 5));
    auto a = e5->getSrcNode();
    auto b = e5->getDstNode();
    auto m1 = graph->addEdge("m1", a, meta, graph->getEdgeMetaType(), false);
    Vwr::EdgeGroup group(graph->getMetaEdges());
    EXPECT_EQ(group.getEdgeGeometry()->getNumPrimitiveSets(), 1u);

    // Both edges are added after the group was built, so the group has to find them through its
    // map when it syncs.
    auto m2 = graph->addEdge("m2", b, meta, graph->getEdgeMetaType(), true);
    auto m3 = graph->addEdge("m3", e9->getSrcNode(), meta, graph->getEdgeMetaType(), false);
    group.syncPrimitiveSets();
    group.updateGeometry();
    ASSERT_EQ(group.getEdgeGeometry()->getNumPrimitiveSets(), 2u);
    EXPECT_EQ(group.getEdgeGeometry()->getPrimitiveSet(1), m3.get());
    ASSERT_EQ(group.getOrientedEdgeGeometry()->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(colorsOf(group.getEdgeGeometry().get())->size(), 2u);
    // Slots again count all meta edges: m1 at 0, m2 at 4 and m3 at 8, although m2 is drawn by the
    // other geometry.
    EXPECT_EQ(m2->getFirst(), 4);
    EXPECT_EQ(m3->getFirst(), 8);

    // An observer does not keep the edge alive, so it can tell whether anything still holds m1
    // after the sync.
    osg::observer_ptr<Data::Edge> watch = m1.get();
    graph->removeNode(meta);
    // Drops the test's own references. After this, only a reference left behind in the group or
    // the graph could keep an edge alive.
    m1 = m2 = m3 = nullptr;
    meta = nullptr;
    group.syncPrimitiveSets();
    group.updateGeometry();
    EXPECT_EQ(group.getEdgeGeometry()->getNumPrimitiveSets(), 0u);
    EXPECT_EQ(group.getOrientedEdgeGeometry()->getNumPrimitiveSets(), 0u);
    EXPECT_EQ(colorsOf(group.getEdgeGeometry().get())->size(), 0u);
    EXPECT_FALSE(watch.valid());
}

TEST_F(EdgeGroupTest, AnEdgeLeavingAnUnsyncedIndexKeepsColoursMatched)
{
    Vwr::EdgeGroup group(graph->getEdges());
    // There is no syncPrimitiveSets() call after this on purpose: updateGeometry() alone has to
    // notice the missing edge. Colours are bound per primitive set, so unequal counts would give
    // edges the wrong colour or read past the array.
    graph->removeEdge(e5);
    group.updateGeometry();
    EXPECT_EQ(group.getEdgeGeometry()->getNumPrimitiveSets(),
              colorsOf(group.getEdgeGeometry().get())->size());
    // With e5 gone, e7 moves to place 0 and e9 to place 1, so e9 now starts at 4 instead of 8.
    EXPECT_EQ(e9->getFirst(), 4);
}

TEST_F(EdgeGroupTest, EmptyIndex)
{
    // Declared before the group, so it is destroyed after it and the pointer stays valid
    // throughout.
    Vwr::EdgeGroup::EdgeMap empty;
    Vwr::EdgeGroup group(&empty);
    group.syncPrimitiveSets();
    group.updateGeometry();
    EXPECT_EQ(group.getEdgeGeometry()->getVertexArray()->getNumElements(), 0u);
    // Both geodes are there even without edges, so the children can be reached by index whatever
    // the map holds.
    EXPECT_EQ(group.getGroup()->getNumChildren(), 2u);
}

} // namespace
