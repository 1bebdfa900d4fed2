/*
 * Tests the force-directed layout by building small graphs, placing the nodes by hand, running
 * Iterate() or ApplyForces() and comparing forces and target positions with values worked out from
 * the force rules. Most cases use an optimal distance K of 10, so that attraction along an edge is
 * d^2 / 10 and repulsion is 100 / d. SetGraph() draws start positions from std::rand, so a test
 * that needs known positions sets them after it. The same generator displaces coincident nodes,
 * which is why those tests seed it just before iterating. The later tests compare whole layouts
 * bit for bit across thread counts and rebuild the forces of a larger graph independently.
 */
#include "layout/FRAlgorithm.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "tests/layout/LayoutTestGraphs.h"
#include "tools/graph3d-layout/RandomGraph.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

using LayoutTest::SmallGraph;

// Compared with the whole captured output, so a trailing newline or any other extra character
// would fail the tests that use it.
const char *const noGraphMessage = "Nenastaveny graf. Pouzi metodu SetGraph(Data::Graph graph).";

using LayoutTest::finite;

struct Fixture : ::testing::Test
{
    // Declared before the algorithm, which gets a plain pointer to the graph: members are
    // destroyed in reverse order, so the graph outlives the algorithm.
    SmallGraph g;
    Layout::FRAlgorithm alg;

    // Call it once the ordinary nodes exist, and place nodes or set forces afterwards, since
    // SetGraph() overwrites the target positions of nodes that are not fixed. SetGraph() has to
    // come before SetParameters(), which without a graph only prints a message and leaves the
    // values waiting.
    void start()
    {
        alg.SetGraph(g.graph.get());
        alg.SetParameters(10, 0.7f, 1, true);
    }
};

TEST_F(Fixture, TwoNodesOnOneEdgeComeToRestBetweenAbout7And13Apart)
{
    auto a = g.node();
    auto b = g.node();
    g.edge(a, b);
    start();
    int iterations = 0;
    // Iterate() returns false once nothing moves; the limit turns a layout that never settles into
    // a failure instead of a hang.
    while (alg.Iterate() && iterations < 100000)
        ++iterations;
    ASSERT_LT(iterations, 100000);
    const float d = (a->getTargetPosition() - b->getTargetPosition()).length();
    EXPECT_GE(d, 6.8f);
    EXPECT_LE(d, 13.3f);
}

TEST_F(Fixture, MovementOfExactly005IsDroppedAndVelocityReset)
{
    auto a = g.node();
    start();
    // With alpha 1 the movement equals the force, so the force set below is the distance tested
    // against the threshold.
    alg.SetAlpha(1.0f);
    // Guards the premise: if rounding in length() gave a value just off 0.05f, the test would no
    // longer hit the boundary itself.
    ASSERT_EQ(osg::Vec3f(0.05f, 0, 0).length(), 0.05f);
    a->setTargetPosition(osg::Vec3f(1, 2, 3));
    a->setVelocity(osg::Vec3f(1, 1, 1));
    a->setForce(osg::Vec3f(0.05f, 0, 0));
    EXPECT_FALSE(alg.ApplyForces(a.get()));
    EXPECT_EQ(a->getTargetPosition(), osg::Vec3f(1, 2, 3));
    // The old velocity must go too, or a node at rest would keep its momentum and leap when a
    // force next moves it.
    EXPECT_EQ(a->getVelocity(), osg::Vec3f());
}

TEST_F(Fixture, MovementOf00501Moves)
{
    auto a = g.node();
    start();
    alg.SetAlpha(1.0f);
    a->setTargetPosition(osg::Vec3f(0, 0, 0));
    a->setForce(osg::Vec3f(0.0501f, 0, 0));
    EXPECT_TRUE(alg.ApplyForces(a.get()));
    EXPECT_FLOAT_EQ(a->getTargetPosition().x(), 0.0501f);
    // The velocity kept for the next step is the movement just made times the factor 0.7 given to
    // SetParameters().
    EXPECT_FLOAT_EQ(a->getVelocity().x(), 0.0501f * 0.7f);
}

TEST_F(Fixture, MovementAtDefaultAlphaUsesForceTimes0005)
{
    auto a = g.node();
    start();
    EXPECT_FLOAT_EQ(alg.GetAlpha(), 0.005f);
    a->setTargetPosition(osg::Vec3f(0, 0, 0));
    // 20 * 0.005 = 0.1, above the threshold of 0.05, so the node moves.
    a->setForce(osg::Vec3f(0, 20, 0));
    EXPECT_TRUE(alg.ApplyForces(a.get()));
    EXPECT_FLOAT_EQ(a->getTargetPosition().y(), 0.1f);
}

// The limit applies to the force's share alone and the velocity is added afterwards: 31 is cut to
// 5 along x, the velocity adds 1 along y, and the step of (5, 1, 0) is slightly longer than 5. The
// new velocity is that whole step times 0.7, which gives (3.5, 0.7, 0).
TEST_F(Fixture, MovementOf31BecomesLength5PlusVelocity)
{
    auto a = g.node();
    start();
    alg.SetAlpha(1.0f);
    a->setTargetPosition(osg::Vec3f(0, 0, 0));
    a->setVelocity(osg::Vec3f(0, 1, 0));
    a->setForce(osg::Vec3f(31, 0, 0));
    EXPECT_TRUE(alg.ApplyForces(a.get()));
    EXPECT_FLOAT_EQ(a->getTargetPosition().x(), 5.0f);
    EXPECT_FLOAT_EQ(a->getTargetPosition().y(), 1.0f);
    EXPECT_FLOAT_EQ(a->getVelocity().x(), 3.5f);
    EXPECT_FLOAT_EQ(a->getVelocity().y(), 0.7f);
}

// Infinity and NaN need separate checks because they behave differently in comparisons: infinity
// exceeds every limit, while NaN compares false with all of them. Either one written into a
// position would spread to other nodes through the distances.
TEST_F(Fixture, NonFiniteForceMovesNothing)
{
    auto a = g.node();
    start();
    a->setTargetPosition(osg::Vec3f(1, 1, 1));
    a->setForce(osg::Vec3f(INFINITY, 0, 0));
    EXPECT_FALSE(alg.ApplyForces(a.get()));
    a->setForce(osg::Vec3f(NAN, 0, 0));
    EXPECT_FALSE(alg.ApplyForces(a.get()));
    EXPECT_EQ(a->getTargetPosition(), osg::Vec3f(1, 1, 1));
}

TEST_F(Fixture, AllNodesFixedMovesNothingAtTheFirstIteration)
{
    auto a = g.node(osg::Vec3f(0, 0, 0));
    auto b = g.node(osg::Vec3f(50, 0, 0));
    auto c = g.node(osg::Vec3f(0, 50, 0));
    g.edge(a, b);
    g.edge(b, c);
    // Fixed before start(), so that SetGraph() leaves the nodes where they were created instead of
    // drawing new positions.
    a->setFixed(true);
    b->setFixed(true);
    c->setFixed(true);
    start();
    // The edge from a to b is 50 long and pulls with 250, far above the threshold, so only the
    // fixing can make this false.
    EXPECT_FALSE(alg.Iterate());
    EXPECT_EQ(b->getTargetPosition(), osg::Vec3f(50, 0, 0));
}

// The parameter is the index of the fixed node: first, middle or last on a path of three.
class FixedNodeTest : public ::testing::TestWithParam<int>
{};

TEST_P(FixedNodeTest, AFixedNodeAnywhereDoesNotStopTheOthers)
{
    SmallGraph g;
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    for (int i = 0; i < 3; ++i)
        nodes.push_back(g.node());
    g.edge(nodes[0], nodes[1]);
    g.edge(nodes[1], nodes[2]);
    Layout::FRAlgorithm alg;
    alg.SetGraph(g.graph.get());
    alg.SetParameters(10, 0.7f, 1, true);
    LayoutTest::setPositions(*g.graph, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}});
    // Fixed only after the nodes have been placed, so the position read next is the one that has
    // to survive the iteration.
    nodes[std::size_t(GetParam())]->setFixed(true);
    const osg::Vec3f fixedAt = nodes[std::size_t(GetParam())]->getTargetPosition();
    EXPECT_TRUE(alg.Iterate());
    EXPECT_EQ(nodes[std::size_t(GetParam())]->getTargetPosition(), fixedAt);
}

INSTANTIATE_TEST_SUITE_P(Positions, FixedNodeTest, ::testing::Values(0, 1, 2));

// The limit of 400 is inclusive. Zero forces in the second round also show that each iteration
// starts its sums afresh, since the first round left 0.25 behind.
TEST_F(Fixture, RepulsionReachesExactly400ButNotBeyondWithTheCutOff)
{
    auto a = g.node();
    auto b = g.node();
    start();
    LayoutTest::setPositions(*g.graph, {{0, 0, 0}, {400, 0, 0}});
    alg.Iterate();
    // K^2 / d = 100 / 400, pushing a away from b.
    EXPECT_FLOAT_EQ(a->getForce().x(), -0.25f);
    EXPECT_FLOAT_EQ(b->getForce().x(), 0.25f);

    LayoutTest::setPositions(*g.graph, {{0, 0, 0}, {400.01f, 0, 0}});
    alg.Iterate();
    EXPECT_EQ(a->getForce(), osg::Vec3f());
    EXPECT_EQ(b->getForce(), osg::Vec3f());
}

TEST_F(Fixture, WithoutTheCutOffFarNodesStillRepel)
{
    auto a = g.node();
    g.node();
    alg.SetGraph(g.graph.get());
    // The last argument switches the cut-off off; at 1000 apart the push is then 100 / 1000 = 0.1.
    alg.SetParameters(10, 0.7f, 1, false);
    LayoutTest::setPositions(*g.graph, {{0, 0, 0}, {0, 0, 1000}});
    alg.Iterate();
    EXPECT_FLOAT_EQ(a->getForce().z(), -0.1f);
}

TEST_F(Fixture, ASelfLoopAddsNoForce)
{
    auto a = g.node();
    g.edge(a, a);
    start();
    // A lone node has nothing to repel it, so any movement would come from the loop, whose length
    // is zero and which has no direction.
    EXPECT_FALSE(alg.Iterate());
    EXPECT_EQ(a->getForce(), osg::Vec3f());
}

TEST_F(Fixture, ASelfLoopBesideOtherNodesChangesNothing)
{
    auto a = g.node();
    auto b = g.node();
    g.edge(a, b);
    start();
    LayoutTest::setPositions(*g.graph, {{0, 0, 0}, {30, 0, 0}});
    alg.Iterate();
    const osg::Vec3f without = a->getForce();
    g.edge(a, a);
    // The first iteration moved both nodes, so they are put back; otherwise the forces would
    // differ because of the distance and not because of the loop.
    LayoutTest::setPositions(*g.graph, {{0, 0, 0}, {30, 0, 0}});
    alg.Iterate();
    EXPECT_EQ(a->getForce(), without);
}

TEST_F(Fixture, EdgeAttractionIsDSquaredOverK)
{
    auto a = g.node();
    auto b = g.node();
    g.edge(a, b);
    alg.SetGraph(g.graph.get());
    alg.SetParameters(10, 0.7f, 1, true);
    LayoutTest::setPositions(*g.graph, {{0, 0, 0}, {20, 0, 0}});
    alg.Iterate();
    // 400 / 10 pulling, 100 / 20 pushing.
    EXPECT_FLOAT_EQ(a->getForce().x(), 40.0f - 5.0f);
    EXPECT_FLOAT_EQ(b->getForce().x(), -35.0f);
}

// While paused, Iterate() returns true although nothing moves. A caller that loops until it
// returns false therefore does not take a pause for a layout at rest.
TEST_F(Fixture, APauseBeforeOrDuringAnIterationMovesNothing)
{
    auto a = g.node();
    auto b = g.node();
    g.edge(a, b);
    start();
    LayoutTest::setPositions(*g.graph, {{0, 0, 0}, {100, 0, 0}});
    alg.Pause();
    EXPECT_TRUE(alg.Iterate());
    EXPECT_EQ(a->getTargetPosition(), osg::Vec3f(0, 0, 0));
    EXPECT_EQ(b->getTargetPosition(), osg::Vec3f(100, 0, 0));
    alg.Resume();
    EXPECT_TRUE(alg.Iterate());
    EXPECT_NE(b->getTargetPosition(), osg::Vec3f(100, 0, 0));
}

TEST_F(Fixture, MetaNodesPullTheirOrdinaryNodesWithoutPushingThem)
{
    g.selectLayout();
    auto a = g.node();
    auto b = g.node();
    start();
    // Added after SetGraph(): the algorithm has to pick up meta nodes and, further down, meta
    // edges without being given the graph again.
    auto m = g.metaNode(osg::Vec3f(0, 0, 0));
    ASSERT_EQ(g.graph->getMetaNodes()->size(), 1);
    LayoutTest::setPositions(*g.graph, {{100, 0, 0}, {-100, 0, 0}});

    // Not linked yet: the meta node does not push the ordinary nodes at all.
    alg.Iterate();
    EXPECT_FLOAT_EQ(a->getForce().x(), 0.5f); // only b's push: 100 / 200
    EXPECT_EQ(m->getForce(), osg::Vec3f());

    // One meta edge starts at the meta node and the other ends there, so the pull is checked in
    // both directions.
    g.metaEdge(m, a);
    g.metaEdge(b, m);
    ASSERT_EQ(g.graph->getMetaEdges()->size(), 2);
    LayoutTest::setPositions(*g.graph, {{100, 0, 0}, {-100, 0, 0}});
    m->setTargetPosition(osg::Vec3f());
    alg.Iterate();
    // d^2 / K = 1000 towards the meta node, less b's push; the meta node stays put.
    EXPECT_FLOAT_EQ(a->getForce().x(), -1000.0f + 0.5f);
    EXPECT_FLOAT_EQ(b->getForce().x(), 1000.0f - 0.5f);
    EXPECT_EQ(m->getForce(), osg::Vec3f());
    EXPECT_EQ(m->getTargetPosition(), osg::Vec3f());
    EXPECT_LT(a->getTargetPosition().x(), 100.0f);
    EXPECT_GT(b->getTargetPosition().x(), -100.0f);
}

// Both lists of ordinary nodes and edges are empty here, so the force comes from the meta nodes
// alone: 100 / 20 = 5.
TEST_F(Fixture, MetaNodesRepelEachOther)
{
    g.selectLayout();
    start();
    auto m1 = g.metaNode(osg::Vec3f(0, 0, 0));
    auto m2 = g.metaNode(osg::Vec3f(0, 20, 0));
    alg.Iterate();
    EXPECT_FLOAT_EQ(m1->getForce().y(), -5.0f);
    EXPECT_FLOAT_EQ(m2->getForce().y(), 5.0f);
}

TEST_F(Fixture, SetParametersBeforeSetGraphPrintsAndKeepsValues)
{
    testing::internal::CaptureStdout();
    alg.SetParameters(10, 0.7f, 1, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), noGraphMessage);
    EXPECT_EQ(alg.GetOptimalDistance(), 0.0);
    g.node();
    alg.SetGraph(g.graph.get());
    // SetGraph() does not apply the values held back; Resume() does.
    EXPECT_EQ(alg.GetOptimalDistance(), 0.0);
    alg.Resume();
    EXPECT_EQ(alg.GetOptimalDistance(), 10.0);
}

// Has to return at once: with no graph there is nothing to iterate, and a loop that waited for one
// would hang the test.
TEST_F(Fixture, RunIterationsWithoutGraphPrintsAndReturns)
{
    testing::internal::CaptureStdout();
    alg.RunIterations();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), noGraphMessage);
    EXPECT_FALSE(alg.IsIterating());
}

TEST_F(Fixture, ResumeAndWakeUpWithoutGraphDoNothing)
{
    alg.Resume();
    alg.WakeUp();
    EXPECT_FALSE(alg.IsPaused());
}

TEST_F(Fixture, StartPositionsLieWithinRadius300AndSkipFixedNodes)
{
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    // Created 1000 away, well outside the radius of 300, so a node that was skipped by mistake
    // shows up.
    for (int i = 0; i < 200; ++i)
        nodes.push_back(g.node(osg::Vec3f(1000, 0, 0)));
    nodes[7]->setFixed(true);
    g.graph->setFrozen(true);
    alg.SetGraph(g.graph.get());
    EXPECT_FALSE(g.graph->isFrozen());
    for (int i = 0; i < 200; ++i) {
        if (i == 7)
            EXPECT_EQ(nodes[7]->getTargetPosition(), osg::Vec3f(1000, 0, 0));
        else
            EXPECT_LE(nodes[std::size_t(i)]->getTargetPosition().length(), 300.001f);
    }
}

// SetGraph() draws from std::rand without seeding it, so the caller's seed decides the layout. The
// second draw gives the distance from the origin: it is reduced to 0..32767 and scaled to 0..300,
// so that 32767 gives exactly 300. The first draw is thrown away here to reach it.
TEST_F(Fixture, StartPositionsFollowTheUnseededGenerator)
{
    auto a = g.node();
    std::srand(1);
    alg.SetGraph(g.graph.get());
    const osg::Vec3f first = a->getTargetPosition();
    std::srand(1);
    std::rand();
    const double r = (std::rand() % 32768) / 32767.0 * 300.0;
    EXPECT_NEAR(first.length(), r, 1e-3);
    std::srand(1);
    alg.SetGraph(g.graph.get());
    EXPECT_EQ(a->getTargetPosition(), first);
}

// The starts a loader gives on the thread that built the graph are the ones SetGraph would
// have given for the same seed; SetGraph then keeps them and draws nothing.
TEST(StartPositions, GivenOnAnotherThreadMatchSetGraphsAndAreKept)
{
    // Builds the same graph twice, with one fixed node and one that has a start position of its
    // own, so that both exceptions are compared as well.
    struct Made
    {
        SmallGraph g;
        std::vector<osg::ref_ptr<Data::Node>> nodes;
        Made()
        {
            for (int i = 0; i < 50; ++i)
                nodes.push_back(g.node(osg::Vec3f(1000, 0, 0)));
            nodes[3]->setFixed(true);
            nodes[9]->setStartPosition(osg::Vec3f(4, 5, 6));
            g.graph->setFrozen(true);
        }
    };
    Made byAlgorithm;
    Made byLoader;
    Layout::FRAlgorithm alg;

    std::srand(7);
    alg.SetGraph(byAlgorithm.g.graph.get());
    // Records where the generator stands after SetGraph(), which reveals how many numbers it drew.
    const int nextAfterAlgorithm = std::rand();

    std::srand(7);
    // Seeded on this thread but drawn on the other, so the test relies on std::rand keeping one
    // state for the whole process. The join makes sure that the positions are complete before they
    // are read.
    std::thread loader([&] { Layout::FRAlgorithm::GiveStartPositions(byLoader.g.graph.get()); });
    loader.join();
    const osg::Vec3f second = byLoader.nodes[1]->getTargetPosition();
    // Frozen again so that the check below shows SetGraph() itself releasing the graph when the
    // starts are given.
    byLoader.g.graph->setFrozen(true);
    alg.SetGraph(byLoader.g.graph.get(), Layout::FRAlgorithm::StartPositions::Given);
    // Equal only if the loader drew as many numbers as SetGraph() did and the second SetGraph()
    // drew none.
    EXPECT_EQ(std::rand(), nextAfterAlgorithm);

    EXPECT_FALSE(byAlgorithm.g.graph->isFrozen());
    EXPECT_FALSE(byLoader.g.graph->isFrozen());
    EXPECT_EQ(byLoader.nodes[1]->getTargetPosition(), second);
    EXPECT_EQ(LayoutTest::positions(*byLoader.g.graph),
              LayoutTest::positions(*byAlgorithm.g.graph));
    EXPECT_EQ(byLoader.nodes[3]->getTargetPosition(), osg::Vec3f(1000, 0, 0));
    EXPECT_EQ(byLoader.nodes[9]->getTargetPosition(), osg::Vec3f(4, 5, 6));
    EXPECT_NE(byLoader.nodes[0]->getTargetPosition(), osg::Vec3f(1000, 0, 0));
    // A null graph is accepted and ignored.
    Layout::FRAlgorithm::GiveStartPositions(nullptr);
}

// A seed after which the next three draws are 0 modulo 10.
unsigned seedForZeroOffset()
{
    // The search has no upper limit and uses up the three draws it tests, so the caller must seed
    // again with the result before iterating.
    for (unsigned seed = 1;; ++seed) {
        std::srand(seed);
        const int x = std::rand() % 10;
        const int y = std::rand() % 10;
        const int z = std::rand() % 10;
        if (x == 0 && y == 0 && z == 0)
            return seed;
    }
}

TEST_F(Fixture, CoincidentNodesAreDisplacedByTheRandomOffset)
{
    auto a = g.node();
    auto b = g.node();
    start();
    LayoutTest::setPositions(*g.graph, {{5, 5, 5}, {5, 5, 5}});
    std::srand(3);
    // Drawn x, y, z in this order (function arguments have no defined order).
    const float ox = float(std::rand() % 10);
    const float oy = float(std::rand() % 10);
    const float oz = float(std::rand() % 10);
    const osg::Vec3f offset(ox, oy, oz);
    ASSERT_NE(offset, osg::Vec3f());
    // Seeded a second time so that the iteration draws the same three numbers as the prediction
    // above. start() has to come before both, as SetGraph() draws too.
    std::srand(3);
    alg.Iterate();
    // Node a is pushed away from b's displaced position with K^2 / d. An offset of (3, 4, 0) has
    // length 5 and would give (-12, -16, 0), a push of 20.
    const osg::Vec3f expected = -offset * (100.0f / offset.length2());
    EXPECT_NEAR((a->getForce() - expected).length(), 0.0f, 1e-4f);
    EXPECT_TRUE(finite(b->getForce()));
    EXPECT_GT(b->getForce().length(), 0.0f);
}

// The displacement of a coincident pair must add to the other forces on a node and not replace
// them: a is pulled 100 units along x by its meta node while it shares its position with b.
TEST_F(Fixture, ACoincidentNodeKeepsItsMetaNodesPull)
{
    g.selectLayout();
    auto a = g.node();
    auto b = g.node();
    start();
    auto m = g.metaNode(osg::Vec3f(105, 5, 5));
    g.metaEdge(m, a);
    LayoutTest::setPositions(*g.graph, {{5, 5, 5}, {5, 5, 5}});
    m->setTargetPosition(osg::Vec3f(105, 5, 5));
    std::srand(3);
    const float ox = float(std::rand() % 10);
    const float oy = float(std::rand() % 10);
    const float oz = float(std::rand() % 10);
    const osg::Vec3f offset(ox, oy, oz);
    std::srand(3);
    alg.Iterate();
    // d^2 / K = 1000 towards the meta node, plus the push from b's offset position.
    const osg::Vec3f expected = osg::Vec3f(1000, 0, 0) - offset * (100.0f / offset.length2());
    EXPECT_NEAR((a->getForce() - expected).length(), 0.0f, 1e-3f);
}

// With an offset of zero the nodes would still coincide and K^2 / d would divide by zero, so
// another way of separating them has to take over.
TEST_F(Fixture, CoincidentNodesWithAnAllZeroOffsetStillGetAFiniteNonZeroForce)
{
    auto a = g.node();
    auto b = g.node();
    start();
    LayoutTest::setPositions(*g.graph, {{5, 5, 5}, {5, 5, 5}});
    std::srand(seedForZeroOffset());
    alg.Iterate();
    EXPECT_TRUE(finite(a->getForce()));
    EXPECT_GT(a->getForce().length(), 0.0f);
    EXPECT_TRUE(finite(b->getForce()));
    EXPECT_TRUE(finite(a->getTargetPosition()));
}

TEST_F(Fixture, ManyCoincidentNodesGiveFiniteForces)
{
    for (int i = 0; i < 150; ++i)
        g.node();
    start();
    // Every pair starts at distance zero, so a single unhandled pair would put infinity or NaN
    // into a sum.
    LayoutTest::setPositions(*g.graph, std::vector<osg::Vec3f>(150, osg::Vec3f(1, 2, 3)));
    EXPECT_TRUE(alg.Iterate());
    const Data::Graph::NodeMap &nodes = *g.graph->getNodes();
    for (auto it = nodes.constBegin(); it != nodes.constEnd(); ++it) {
        EXPECT_TRUE(finite(it.value()->getForce()));
        EXPECT_TRUE(finite(it.value()->getTargetPosition()));
    }
}

// A graph laid out on some number of threads: small ones with coincident nodes and a fixed
// node, one with an odd number of blocks of the exact pair sum, and one large enough for several
// units of the passes over the nodes (positions taken, moved and centred per unit), the
// last two without anchors so that their centre is kept.
struct ThreadCase
{
    const char *name;
    int nodes;
    Layout::RepulsionMethod method;
    // Also brings in the coincident nodes. runWithThreads() then writes to index 650, so an
    // anchored case needs at least 651 nodes.
    bool anchored;
};

void PrintTo(const ThreadCase &c, std::ostream *os)
{
    *os << c.name;
}

// Builds everything anew from fixed seeds, so two calls with the same case differ only in the
// number of threads and in the configuration at that moment. The positions set here replace the
// ones SetGraph() drew.
std::vector<osg::Vec3f> runWithThreads(const ThreadCase &c, unsigned threads, int iterations)
{
    std::unique_ptr<Data::Graph> graph = Layout::RandomGraph::generate(c.nodes, 3, 11);
    Layout::FRAlgorithm alg;
    alg.SetThreadCount(threads);
    alg.SetGraph(graph.get());
    alg.SetParameters(10, 0.7f, 1, true);
    alg.SetRepulsionMethod(c.method);
    std::vector<osg::Vec3f> start;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    for (int i = 0; i < c.nodes; ++i)
        start.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    if (c.anchored) {
        // Coincident nodes, in one kernel block and across blocks, and a fixed one.
        start[5] = start[4];
        start[6] = start[4];
        // With blocks of 128 nodes, index 650 falls into block 5 and index 4 into block 0.
        start[650] = start[4];
    }
    LayoutTest::setPositions(*graph, start);
    if (c.anchored)
        graph->getNodes()->constBegin().value()->setFixed(true);
    // Offsets for coincident nodes come from this generator while iterating. The same seed for
    // each run means that a different result can only come from the order in which the threads ask
    // for them or add them up.
    std::srand(77);
    for (int i = 0; i < iterations; ++i)
        alg.Iterate();
    return LayoutTest::positions(*graph);
}

class ThreadCountTest : public ::testing::TestWithParam<ThreadCase>
{};

TEST_P(ThreadCountTest, ResultsAreIdenticalWithOneAndWithManyThreads)
{
    const std::vector<osg::Vec3f> one = runWithThreads(GetParam(), 1, 4);
    for (unsigned threads : {2u, 7u, 16u}) {
        const std::vector<osg::Vec3f> many = runWithThreads(GetParam(), threads, 4);
        ASSERT_EQ(one.size(), many.size());
        // Compares bits, not values: floating-point sums depend on the order of addition, so even
        // a last-digit difference between schedules counts. Four iterations let such a difference
        // feed into later positions.
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(osg::Vec3f)), 0)
            << threads << " threads";
    }
}

// Workers in the idle scheduling class take the same units: the same result.
TEST_P(ThreadCountTest, ResultsAreIdenticalWithIdleClassWorkers)
{
    const std::vector<osg::Vec3f> one = runWithThreads(GetParam(), 1, 4);
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    conf->setValue("Layout.Thread.WorkerIdle", "1");
    const std::vector<osg::Vec3f> idle = runWithThreads(GetParam(), 7, 4);
    // Put back before the first ASSERT can leave the test early, because the store is a single
    // instance that later tests in the same process share.
    conf->setValue("Layout.Thread.WorkerIdle", "");
    ASSERT_EQ(one.size(), idle.size());
    EXPECT_EQ(std::memcmp(one.data(), idle.data(), one.size() * sizeof(osg::Vec3f)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, ThreadCountTest,
    ::testing::Values(
        ThreadCase{"exactAnchored", 700, Layout::RepulsionMethod::Exact, true},
        ThreadCase{"exactManyBlocks", 2800, Layout::RepulsionMethod::Exact, false},
        ThreadCase{"barnesHutAnchored", 700, Layout::RepulsionMethod::BarnesHut, true},
        ThreadCase{"barnesHutSeveralUnits", 20000, Layout::RepulsionMethod::BarnesHut, false}),
    [](const ::testing::TestParamInfo<ThreadCase> &param) { return param.param.name; });

// Every node's force is its repulsion from every other node plus the pull of each of its
// edges, once: also where the exact sum adds the pulls of a block as soon as the block's
// repulsion is whole, and where a coincident pair leaves a block to be finished afterwards.
class WholeForceTest : public ::testing::TestWithParam<unsigned>
{};

TEST_P(WholeForceTest, EveryNodeGetsItsRepulsionAndEachPullOnce)
{
    // 1,500 nodes: blocks of 128, the first holding a coincident pair (nodes 10 and 11).
    const std::size_t count = 1500;
    std::unique_ptr<Data::Graph> graph = Layout::RandomGraph::generate(int(count), 3, 21);
    Layout::FRAlgorithm alg;
    alg.SetThreadCount(GetParam());
    alg.SetGraph(graph.get());
    alg.SetParameters(10, 0.7f, 1, true);
    alg.SetRepulsionMethod(Layout::RepulsionMethod::Exact);
    std::vector<osg::Vec3f> start;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    for (std::size_t i = 0; i < count; ++i)
        start.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    start[11] = start[10];
    LayoutTest::setPositions(*graph, start);
    std::srand(3);
    alg.Iterate();

    const double k = alg.GetOptimalDistance();
    // Numbers the nodes in the order of the graph's node map, which must be the order in which
    // setPositions() handed out the start positions, so that start[i] belongs to nodes[i].
    std::map<const Data::Node *, std::size_t> index;
    std::vector<const Data::Node *> nodes;
    for (auto it = graph->getNodes()->constBegin(); it != graph->getNodes()->constEnd(); ++it) {
        index[it.value().get()] = nodes.size();
        nodes.push_back(it.value().get());
    }
    ASSERT_EQ(nodes.size(), count);
    std::vector<osg::Vec3d> expected(count);
    // Sums the sizes of the contributions to each node. Large pulls can nearly cancel, so the
    // tolerance follows the terms added and not the small result; the initial 1 keeps it above
    // zero.
    std::vector<double> scale(count, 1.0);
    for (auto it = graph->getEdges()->constBegin(); it != graph->getEdges()->constEnd(); ++it) {
        const std::size_t u = index.at(it.value()->getSrcNode().get());
        const std::size_t v = index.at(it.value()->getDstNode().get());
        // Taken from the start positions, because the iteration has moved the nodes since it
        // computed the forces.
        const osg::Vec3d d = osg::Vec3d(start[v]) - osg::Vec3d(start[u]);
        const double length = d.length();
        if (u == v || length == 0.0)
            continue;
        // d already carries one factor of the length, so the pull has the size length^2 / k: 20
        // apart gives 20 * (20 / 10) = 40.
        const osg::Vec3d pull = d * (length / k);
        expected[u] += pull;
        expected[v] -= pull;
        scale[u] += pull.length();
        scale[v] += pull.length();
    }
    // Each node checked is compared with all 1,500, so taking every third keeps this to 750,000
    // pairs. Nodes 10 and 11 have no expected sum, since their mutual push depends on a random
    // offset; they are only required to be finite.
    for (std::size_t u = 0; u < count; u += 3) {
        if (u == 10 || u == 11)
            continue;
        for (std::size_t v = 0; v < count; ++v) {
            const osg::Vec3d d = osg::Vec3d(start[u]) - osg::Vec3d(start[v]);
            const double d2 = d.length2();
            // Skips the node itself, where d2 is zero, and pairs beyond the cut-off; exactly 400
            // still counts, as in the algorithm.
            if (v == u || d2 > 400.0 * 400.0)
                continue;
            expected[u] += d * (k * k / d2);
            scale[u] += k * k / std::sqrt(d2);
        }
        const osg::Vec3d force(nodes[u]->getForce());
        EXPECT_NEAR((force - expected[u]).length(), 0.0, 1e-5 * scale[u]) << "node " << u;
    }
    EXPECT_TRUE(finite(nodes[10]->getForce()));
    EXPECT_TRUE(finite(nodes[11]->getForce()));
}

INSTANTIATE_TEST_SUITE_P(Threads, WholeForceTest, ::testing::Values(1u, 6u));

// The default depends on the machine, so only its lower bound can be checked; a count that was set
// is reported unchanged.
TEST(FRAlgorithmThreads, ThreadCountZeroMeansOnePerCore)
{
    Layout::FRAlgorithm alg;
    EXPECT_GE(alg.GetThreadCount(), 1u);
    alg.SetThreadCount(3);
    EXPECT_EQ(alg.GetThreadCount(), 3u);
}

} // namespace
