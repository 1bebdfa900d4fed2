// The Barnes-Hut approximation of the repulsion against the exact sum, and its behaviour at
// the edges: coincident nodes, the cut-off, tiny graphs, thread counts.

#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "layout/BarnesHutTree.h"
#include "layout/FRAlgorithm.h"
#include "layout/WorkerPool.h"
#include "tests/layout/LayoutTestGraphs.h"
#include "tools/graph3d-layout/RandomGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <random>

namespace {

using Layout::RepulsionMethod;
using LayoutTest::SmallGraph;

using LayoutTest::finite;

// Lists the forces in the order of the node map. That order holds while no node is added or
// removed, so entry i of two calls on one graph belongs to the same node.
std::vector<osg::Vec3f> forces(const Data::Graph &graph)
{
    std::vector<osg::Vec3f> out;
    const Data::Graph::NodeMap &nodes = *graph.getNodes();
    for (auto it = nodes.constBegin(); it != nodes.constEnd(); ++it)
        out.push_back(it.value()->getForce());
    return out;
}

// The forces of one iteration that moves nothing (alpha 0), with the given method.
std::vector<osg::Vec3f> forcesBy(Data::Graph &graph, RepulsionMethod method, float theta,
                                 unsigned threads, bool cutOff = true)
{
    // The positions are saved before SetGraph and written back after it, so the forces belong to
    // the places the caller chose, whatever SetGraph does to them. Repeated calls on one graph
    // therefore start from the same state and can be compared.
    const std::vector<osg::Vec3f> at = LayoutTest::positions(graph);
    Layout::FRAlgorithm alg;
    alg.SetThreadCount(threads);
    alg.SetGraph(&graph);
    LayoutTest::setPositions(graph, at);
    alg.SetParameters(10, 0.7f, 1, cutOff);
    // Set after construction and SetGraph, so that these values replace whatever method and theta
    // came from the settings.
    alg.SetRepulsionMethod(method);
    alg.SetTheta(theta);
    alg.SetAlpha(0.0f);
    alg.Iterate();
    return forces(graph);
}

// Nodes spread as the layout spreads them at first: within radius 300, denser inwards.
std::unique_ptr<Data::Graph> randomGraph(int nodes, int edgesPerNode, unsigned seed)
{
    // Without edges to make, or when the generator returns null, the graph is built from bare
    // nodes below.
    std::unique_ptr<Data::Graph> graph =
        edgesPerNode > 0 ? Layout::RandomGraph::generate(nodes, edgesPerNode, seed) : nullptr;
    if (!graph) {
        SmallGraph g;
        for (int i = 0; i < nodes; ++i)
            g.node();
        graph = std::move(g.graph);
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<osg::Vec3f> at;
    // Points outside the unit ball are thrown away. The rest are scaled by their own length as
    // well as by 300, which pulls them inwards: a point at 0.5 lands at 300 * 0.5 * 0.5 = 75
    // instead of 150. The fixed seed makes the same arguments give the same positions within a
    // build.
    while (int(at.size()) < nodes) {
        const osg::Vec3f p(unit(random), unit(random), unit(random));
        if (p.length2() <= 1.0f)
            at.push_back(p * 300.0f * p.length());
    }
    LayoutTest::setPositions(*graph, at);
    return graph;
}

// Relative errors as fractions, so 0.02 means two percent. The 99th percentile bounds the bad
// cases but leaves out the last hundredth, where an exact force close to zero can inflate the
// ratio.
struct Error
{
    double median = 0.0;
    double p99 = 0.0;
};

// Per node |approximate - exact| / |exact|.
Error relativeError(const std::vector<osg::Vec3f> &exact, const std::vector<osg::Vec3f> &approx)
{
    std::vector<double> errors;
    // The floor of 1e-9 avoids a division by zero where the exact force vanishes. The approximate
    // list must be at least as long as the exact one.
    for (std::size_t i = 0; i < exact.size(); ++i)
        errors.push_back((approx[i] - exact[i]).length() / std::max(1e-9f, exact[i].length()));
    std::sort(errors.begin(), errors.end());
    Error e;
    // Both indices need sorted errors and at least one node. With 3000 errors they pick entries
    // 1500 and 2970.
    e.median = errors[errors.size() / 2];
    e.p99 = errors[errors.size() * 99 / 100];
    return e;
}

// One random graph with the errors it may show. With edgesPerNode at 0 there are no edges, so the
// repulsion is compared without any pull along them. Both maxima are exclusive bounds.
struct QualityCase
{
    const char *name;
    int nodes;
    int edgesPerNode;
    bool cutOff;
    float theta;
    double maxMedian;
    double maxP99;
};

// GoogleTest finds this overload through the namespace of the argument and prints the case name in
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const QualityCase &c, std::ostream *os)
{
    *os << c.name;
}

class QualityTest : public ::testing::TestWithParam<QualityCase>
{};

TEST_P(QualityTest, ForcesStayCloseToTheExactSum)
{
    const QualityCase &c = GetParam();
    std::unique_ptr<Data::Graph> graph = randomGraph(c.nodes, c.edgesPerNode, 11);
    // Both runs may share one graph because forcesBy leaves the nodes where it found them.
    const std::vector<osg::Vec3f> exact =
        forcesBy(*graph, RepulsionMethod::Exact, 0.0f, 2, c.cutOff);
    const std::vector<osg::Vec3f> approx =
        forcesBy(*graph, RepulsionMethod::BarnesHut, c.theta, 2, c.cutOff);
    const Error e = relativeError(exact, approx);
    EXPECT_LT(e.median, c.maxMedian);
    EXPECT_LT(e.p99, c.maxP99);
}

// With theta 0 only rounding from another order of summation should remain, hence bounds of 1e-5
// and 1e-4 instead of equality.
INSTANTIATE_TEST_SUITE_P(
    RandomGraphs, QualityTest,
    ::testing::Values(QualityCase{"RepulsionOnlyShippedTheta", 3000, 0, true, 0.8f, 0.02, 0.06},
                      QualityCase{"RepulsionOnlyNoCutOff", 3000, 0, false, 0.8f, 0.01, 0.04},
                      QualityCase{"WithEdgesShippedTheta", 3000, 3, true, 0.8f, 0.01, 0.03},
                      QualityCase{"ThetaZeroIsExact", 1000, 0, true, 0.0f, 1e-5, 1e-4}),
    [](const ::testing::TestParamInfo<QualityCase> &p) { return p.param.name; });

// The vectors are compared with ==, without tolerance. Splitting the work among 3 or 8 threads
// must therefore not change the order in which one node's contributions are added, since float
// sums depend on it.
TEST(BarnesHut, TheSameForcesForEveryThreadCount)
{
    std::unique_ptr<Data::Graph> graph = randomGraph(5000, 3, 5);
    const std::vector<osg::Vec3f> one = forcesBy(*graph, RepulsionMethod::BarnesHut, 0.8f, 1);
    EXPECT_EQ(forcesBy(*graph, RepulsionMethod::BarnesHut, 0.8f, 3), one);
    EXPECT_EQ(forcesBy(*graph, RepulsionMethod::BarnesHut, 0.8f, 8), one);
}

// Up to one group of nodes every pair is summed exactly, in the group's own order.
TEST(BarnesHut, TinyGraphsGetTheExactForces)
{
    for (int n : {1, 2, 3, 31, 32}) {
        std::unique_ptr<Data::Graph> graph = randomGraph(n, 0, 3);
        const std::vector<osg::Vec3f> exact = forcesBy(*graph, RepulsionMethod::Exact, 0.0f, 1);
        const std::vector<osg::Vec3f> approx =
            forcesBy(*graph, RepulsionMethod::BarnesHut, 0.8f, 2);
        // Stops here on a mismatch, since the loop indexes both lists. The tolerance below is
        // absolute for small forces and relative for large ones: a force of 50 may be off by 1e-4
        // * 51 = 0.0051, and an exact force of zero still leaves room for 1e-4.
        ASSERT_EQ(approx.size(), exact.size());
        for (std::size_t i = 0; i < exact.size(); ++i)
            EXPECT_LE((approx[i] - exact[i]).length(), 1e-4f * (1.0f + exact[i].length()))
                << n << " nodes, node " << i;
    }
}

// With no nodes there is nothing to build a tree from, and Iterate must simply return false. It is
// called directly because forcesBy drops that result.
TEST(BarnesHut, AnEmptyGraphIteratesWithoutForces)
{
    SmallGraph g;
    Layout::FRAlgorithm alg;
    alg.SetGraph(g.graph.get());
    alg.SetParameters(10, 0.7f, 1, true);
    alg.SetRepulsionMethod(RepulsionMethod::BarnesHut);
    EXPECT_FALSE(alg.Iterate());
}

TEST(BarnesHut, CoincidentNodesGetFiniteForcesAsWithTheExactSum)
{
    std::unique_ptr<Data::Graph> graph = randomGraph(2000, 0, 9);
    std::vector<osg::Vec3f> at = LayoutTest::positions(*graph);
    // Writes indices 0, 7, ... 1393, all within the 2000 nodes. Index 3 is not among them, so the
    // source point stays unchanged and 201 nodes end up at one place.
    for (std::size_t i = 0; i < 200; ++i)
        at[i * 7] = at[3];
    LayoutTest::setPositions(*graph, at);
    for (const osg::Vec3f &f : forcesBy(*graph, RepulsionMethod::BarnesHut, 0.8f, 4))
        EXPECT_TRUE(finite(f));
    // Finite forces alone would also pass if the crowd got none at all, so one of its nodes must
    // still be pushed. This relies on positions and forces being listed in the same order.
    EXPECT_NE(forcesBy(*graph, RepulsionMethod::BarnesHut, 0.8f, 4)[3], osg::Vec3f());
}

// Two clusters further apart than the cut-off and their sizes: neither pushes the other, so
// each cluster's forces are those it has alone.
TEST(BarnesHut, ClustersBeyondTheCutOffDoNotPushEachOther)
{
    std::unique_ptr<Data::Graph> both = randomGraph(1200, 0, 4);
    std::vector<osg::Vec3f> at = LayoutTest::positions(*both);
    for (osg::Vec3f &p : at)
        p *= 0.2f; // radius 60
    std::unique_ptr<Data::Graph> alone = randomGraph(600, 0, 4);
    // The lone graph takes over the first 600 positions in place of its own, so that its node i
    // stands where node i of the first cluster does.
    std::vector<osg::Vec3f> first(at.begin(), at.begin() + 600);
    LayoutTest::setPositions(*alone, first);
    // Moves the second half by 1000 along x. With both clusters within radius 60, at least 880
    // remains between them.
    for (std::size_t i = 600; i < at.size(); ++i)
        at[i] += osg::Vec3f(1000, 0, 0);
    LayoutTest::setPositions(*both, at);
    const std::vector<osg::Vec3f> f = forcesBy(*both, RepulsionMethod::BarnesHut, 0.8f, 2);
    const std::vector<osg::Vec3f> a = forcesBy(*alone, RepulsionMethod::BarnesHut, 0.8f, 2);
    // An error bound and not equality: a tree over 1200 nodes may divide the space differently
    // from one over 600, even though the far cluster adds nothing.
    const Error e = relativeError(a, std::vector<osg::Vec3f>(f.begin(), f.begin() + 600));
    EXPECT_LT(e.p99, 0.06);
    // Two approximations could agree on a shared error, so the first cluster is also held against
    // the exact sum.
    const std::vector<osg::Vec3f> exact = forcesBy(*alone, RepulsionMethod::Exact, 0.0f, 2);
    EXPECT_LT(relativeError(exact, std::vector<osg::Vec3f>(f.begin(), f.begin() + 600)).p99, 0.06);
}

// A limit on the columns in one part of a group's list, and the number of threads that work on it.
// Neither may influence the forces.
struct PartsCase
{
    const char *name;
    std::size_t columnLimit;
    unsigned threads;
};

void PrintTo(const PartsCase &c, std::ostream *os)
{
    *os << c.name;
}

// Drives the tree directly, without a graph or FRAlgorithm, because the column limit is a field of
// the tree's input.
class ListPartsTest : public ::testing::TestWithParam<PartsCase>
{
protected:
    // The tree's forces on a ball of nodes around a crowd of 300 nodes at one point (a leaf
    // ten times a register block, which no halving splits) and a cloud of 200 close ones.
    static std::vector<float> treeForces(std::size_t columnLimit, unsigned threads)
    {
        // The seed is fixed because the bitwise comparison needs the same nodes from each call.
        std::mt19937 random(21);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<float> x, y, z;
        while (x.size() < 6000) {
            const float px = unit(random), py = unit(random), pz = unit(random);
            if (px * px + py * py + pz * pz > 1.0f)
                continue;
            x.push_back(300.0f * px);
            y.push_back(300.0f * py);
            z.push_back(300.0f * pz);
        }
        // Overwrites every eleventh node, up to index 5489 of 6000. For i below 300 the spread is
        // 0, so these land exactly on (5, -3, 2); the other 200 lie within about 0.01 of it on
        // each axis.
        for (std::size_t i = 0; i < 500; ++i) {
            const float spread = i < 300 ? 0.0f : 0.01f;
            x[i * 11] = 5.0f + spread * unit(random);
            y[i * 11] = -3.0f + spread * unit(random);
            z[i * 11] = 2.0f + spread * unit(random);
        }
        Layout::BarnesHutTree::Input in;
        // The input holds bare pointers into the vectors, so these must not be resized or
        // destroyed before addRepulsion returns.
        in.x = x.data();
        in.y = y.data();
        in.z = z.data();
        in.count = x.size();
        in.k2 = 100.0f;
        in.maxDistance2 = 200.0f * 200.0f;
        in.useMaxDistance = true;
        in.columnLimit = columnLimit;
        // One array in three blocks: for 6000 nodes the x forces start at 0, y at 6000 and z at
        // 12000. It starts at zero so that the result is the tree's repulsion alone.
        std::vector<float> f(3 * x.size(), 0.0f);
        Layout::WorkerPool pool(threads);
        Layout::BarnesHutTree tree;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a vector.
        EXPECT_TRUE(
            tree.addRepulsion(pool, in, f.data(), f.data() + x.size(), f.data() + 2 * x.size()));
        return f;
    }
};

// However a group's list is cut into parts, the forces come out the same to the bit as from
// the whole list at once (the crowd's own forces are not finite: compared as bits).
TEST_P(ListPartsTest, TheForcesDoNotDependOnHowTheListIsCut)
{
    const PartsCase &c = GetParam();
    // Computed once, by the first case to run, and shared by the rest. The largest possible limit
    // leaves the list uncut.
    static const std::vector<float> whole = treeForces(std::numeric_limits<std::size_t>::max(), 1);
    const std::vector<float> parted = treeForces(c.columnLimit, c.threads);
    ASSERT_EQ(parted.size(), whole.size());
    std::size_t differing = 0;
    // A NaN never equals itself under ==, so equal NaNs would count as differences; comparing
    // bytes also tells 0 from -0.
    for (std::size_t i = 0; i < whole.size(); ++i)
        differing += std::memcmp(&whole[i], &parted[i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u);
    std::size_t finiteCount = 0;
    for (float v : parted)
        finiteCount += std::isfinite(v);
    // Results full of identical NaNs would pass the comparison above. Of 18000 values more than
    // 16200 must be finite; the crowd's 300 nodes account for 900, which leaves 17100.
    EXPECT_GT(finiteCount, parted.size() * 9 / 10);
}

// The shipped limit is read from a default Input, so that case follows any change of it. A limit
// of 0 must still get through the whole list, with the same forces.
INSTANTIATE_TEST_SUITE_P(
    Limits, ListPartsTest,
    ::testing::Values(PartsCase{"OneColumnAPart", 1, 2}, PartsCase{"SevenColumns", 7, 3},
                      PartsCase{"LessThanTheCrowd", 100, 1},
                      PartsCase{"TheShippedLimit", Layout::BarnesHutTree::Input().columnLimit, 4},
                      PartsCase{"ZeroActsAsOne", 0, 2}),
    [](const ::testing::TestParamInfo<PartsCase> &p) { return p.param.name; });

// The three settings as text, where an empty one counts as absent, and what the algorithm should
// make of them. The expected method is the one configured, while approximates tells what is really
// used, which for Auto depends on the node count.
struct SettingsCase
{
    const char *name;
    const char *method;
    const char *theta;
    const char *minNodes;
    RepulsionMethod expected;
    float expectedTheta;
    // For a graph of 100 nodes.
    bool approximates;
};

void PrintTo(const SettingsCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsTest : public ::testing::TestWithParam<SettingsCase>
{
protected:
    // The store is one shared instance, so values left behind would reach the algorithms of later
    // tests.
    void TearDown() override
    {
        // Absent again as far as the reading goes.
        for (const char *key : {"Layout.Algorithm.Method", "Layout.Algorithm.Theta",
                                "Layout.Algorithm.BarnesHutMinNodes"})
            App::ConfigStore::getInstance()->setValue(QString::fromLatin1(key), QString());
    }
};

TEST_P(SettingsTest, TheMethodComesFromTheSettings)
{
    const SettingsCase &c = GetParam();
    App::ConfigStore *config = App::ConfigStore::getInstance();
    // Written before the algorithm is constructed and given its graph, so that the values are in
    // place whenever it reads them.
    config->setValue(QStringLiteral("Layout.Algorithm.Method"), QString::fromLatin1(c.method));
    config->setValue(QStringLiteral("Layout.Algorithm.Theta"), QString::fromLatin1(c.theta));
    config->setValue(QStringLiteral("Layout.Algorithm.BarnesHutMinNodes"),
                     QString::fromLatin1(c.minNodes));
    std::unique_ptr<Data::Graph> graph = randomGraph(100, 0, 1);
    Layout::FRAlgorithm alg;
    alg.SetGraph(graph.get());
    EXPECT_EQ(alg.GetRepulsionMethod(), c.expected);
    EXPECT_FLOAT_EQ(alg.GetTheta(), c.expectedTheta);
    // Auto remains the reported method; the decision shows here. With 100 nodes a minimum of 100
    // approximates and one of 101 does not, so the threshold is inclusive.
    EXPECT_EQ(alg.UsesBarnesHut(), c.approximates);
    EXPECT_STREQ(alg.MethodName(), c.approximates ? "barnes-hut" : "exact");
}

// Theta accepts 0 and 1, while 2 falls back to 0.8. An unknown method means exact, and an
// unreadable count means the default minimum, which lies above 100 nodes. Theta 0 still counts as
// barnes-hut.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsTest,
    ::testing::Values(
        SettingsCase{"AbsentIsExact", "", "", "", RepulsionMethod::Exact, 0.8f, false},
        SettingsCase{"Exact", "exact", "0.5", "10", RepulsionMethod::Exact, 0.5f, false},
        SettingsCase{"BarnesHut", "barnes-hut", "0.8", "", RepulsionMethod::BarnesHut, 0.8f, true},
        SettingsCase{"UnknownIsExact", "fast", "", "", RepulsionMethod::Exact, 0.8f, false},
        SettingsCase{"AutoBelowTheCount", "auto", "1", "101", RepulsionMethod::Auto, 1.0f, false},
        SettingsCase{"AutoFromTheCount", "auto", "", "100", RepulsionMethod::Auto, 0.8f, true},
        SettingsCase{"AutoWithoutACountUsesTheDefault", "auto", "", "x", RepulsionMethod::Auto,
                     0.8f, false},
        SettingsCase{"ThetaOutOfRange", "barnes-hut", "2", "", RepulsionMethod::BarnesHut, 0.8f,
                     true},
        SettingsCase{"ThetaZeroSumsExactly", "barnes-hut", "0", "", RepulsionMethod::BarnesHut,
                     0.0f, true}),
    [](const ::testing::TestParamInfo<SettingsCase> &p) { return p.param.name; });

} // namespace
