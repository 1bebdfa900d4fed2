// Where the layout keeps a graph: a graph that nothing anchors stays centred where its start
// positions put it, however long the layout runs and at any speed of the slider; fixed and
// meta nodes anchor a graph, and then only the movement rules move nodes.

#include "data/Graph.h"
#include "data/Node.h"
#include "layout/FRAlgorithm.h"
#include "tests/layout/LayoutTestGraphs.h"
#include "tools/graph3d-layout/RandomGraph.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using LayoutTest::SmallGraph;

osg::Vec3d centreOf(const Data::Graph &graph)
{
    osg::Vec3d sum;
    const std::vector<osg::Vec3f> all = LayoutTest::positions(graph);
    for (const osg::Vec3f &p : all)
        sum += osg::Vec3d(p);
    return sum / double(all.size());
}

struct CentreCase
{
    const char *name;
    int nodes;
    int edgesPerNode;
    // The speed slider's lowest and highest non-zero value times 0.001.
    float alpha;
    int iterations;
};

void PrintTo(const CentreCase &c, std::ostream *os)
{
    *os << c.name;
}

class CentreTest : public ::testing::TestWithParam<CentreCase>
{};

// Before, 3,000 iterations moved the 30-node graph's centre 18 units at the slowest speed and
// 810 at the fastest, the 235-node one 12 and 270.
TEST_P(CentreTest, AGraphWithoutAnchorsKeepsItsCentre)
{
    const CentreCase &c = GetParam();
    std::unique_ptr<Data::Graph> graph = Layout::RandomGraph::generate(c.nodes, c.edgesPerNode, 7);
    Layout::FRAlgorithm alg;
    alg.SetThreadCount(2);
    alg.SetGraph(graph.get());
    alg.SetParameters(10, 0.7f, 1, true);
    alg.SetAlpha(c.alpha);
    const osg::Vec3d start = centreOf(*graph);
    bool moved = false;
    for (int i = 0; i < c.iterations; ++i)
        moved = alg.Iterate() || moved;
    EXPECT_TRUE(moved);
    EXPECT_LT((centreOf(*graph) - start).length(), 0.01)
        << "started at " << start.x() << ", " << start.y() << ", " << start.z();
}

INSTANTIATE_TEST_SUITE_P(
    SmallGraphs, CentreTest,
    ::testing::Values(CentreCase{"TwoNodesSlowest", 2, 1, 0.001f, 3000},
                      CentreCase{"TwoNodesFastest", 2, 1, 0.099f, 3000},
                      CentreCase{"ThirtyNodesSlowest", 30, 3, 0.001f, 3000},
                      CentreCase{"ThirtyNodesFastest", 30, 3, 0.099f, 3000},
                      CentreCase{"DenseGraphOf235NodesSlowest", 235, 9, 0.001f, 3000},
                      CentreCase{"DenseGraphOf235NodesFastest", 235, 9, 0.099f, 3000}),
    [](const ::testing::TestParamInfo<CentreCase> &p) { return p.param.name; });

TEST(Centre, PositionsChangedFromOutsideGiveTheCentreToKeep)
{
    std::unique_ptr<Data::Graph> graph = Layout::RandomGraph::generate(30, 3, 7);
    Layout::FRAlgorithm alg;
    alg.SetGraph(graph.get());
    alg.SetParameters(10, 0.7f, 1, true);
    alg.SetAlpha(0.099f);
    for (int i = 0; i < 100; ++i)
        alg.Iterate();
    std::vector<osg::Vec3f> moved = LayoutTest::positions(*graph);
    for (osg::Vec3f &p : moved)
        p += osg::Vec3f(500, 0, 0);
    LayoutTest::setPositions(*graph, moved);
    const osg::Vec3d there = centreOf(*graph);
    for (int i = 0; i < 1000; ++i)
        alg.Iterate();
    EXPECT_LT((centreOf(*graph) - there).length(), 0.01);
}

enum class Anchor { FixedNode, MetaNode };

struct AnchorCase
{
    const char *name;
    Anchor anchor;
};

void PrintTo(const AnchorCase &c, std::ostream *os)
{
    *os << c.name;
}

class AnchorTest : public ::testing::TestWithParam<AnchorCase>
{};

// A pair at its rest length (attraction and repulsion both 10), beyond the cut-off of a
// triangle that keeps moving: no rule moves the pair, so with an anchor it stays exactly.
TEST_P(AnchorTest, NodesAtRestStayExactlyWhereTheyAre)
{
    SmallGraph g;
    g.selectLayout();
    auto a = g.node();
    auto b = g.node();
    g.edge(a, b);
    auto c = g.node();
    auto d = g.node();
    auto e = g.node();
    g.edge(c, d);
    g.edge(d, e);
    g.edge(e, c);
    Layout::FRAlgorithm alg;
    alg.SetGraph(g.graph.get());
    alg.SetParameters(10, 0.7f, 1, true);
    LayoutTest::setPositions(*g.graph,
                             {{1000, 0, 0}, {1010, 0, 0}, {0, 0, 0}, {80, 0, 0}, {0, 80, 0}});
    if (GetParam().anchor == Anchor::FixedNode) {
        c->setFixed(true);
    } else {
        auto m = g.metaNode(osg::Vec3f(0, 0, -100));
        g.metaEdge(m, c);
    }
    const osg::Vec3f eAt = e->getTargetPosition();
    bool moved = false;
    for (int i = 0; i < 50; ++i)
        moved = alg.Iterate() || moved;
    EXPECT_TRUE(moved);
    EXPECT_EQ(a->getTargetPosition(), osg::Vec3f(1000, 0, 0));
    EXPECT_EQ(b->getTargetPosition(), osg::Vec3f(1010, 0, 0));
    EXPECT_NE(e->getTargetPosition(), eAt);
}

INSTANTIATE_TEST_SUITE_P(Anchors, AnchorTest,
                         ::testing::Values(AnchorCase{"FixedNode", Anchor::FixedNode},
                                           AnchorCase{"MetaNode", Anchor::MetaNode}),
                         [](const ::testing::TestParamInfo<AnchorCase> &p) {
                             return p.param.name;
                         });

} // namespace
