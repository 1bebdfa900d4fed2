#include "app/ConfigStore.h"
#include "app/UsableCpus.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#include "tests/common/TestUtil.h"
#include "tests/layout/LayoutTestGraphs.h"
#include "tools/graph3d-layout/RandomGraph.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace {

void setValue(const char *key, const QString &value)
{
    App::ConfigStore::getInstance()->setValue(QLatin1String(key), value);
}

// Rest settings for the whole test: any step counts as quiet (the threshold is far above
// what a step can be at the alpha used), so the layout rests RestTime after it started.
void setRest(const QString &threshold, const QString &timeMs)
{
    setValue("Layout.Thread.RestThreshold", threshold);
    setValue("Layout.Thread.RestTime", timeMs);
}

struct LayoutRestTest : ::testing::Test
{
    Layout::FRAlgorithm alg;
    // The graphs outlive the thread (declared before it, and TearDown stops it first).
    std::unique_ptr<LayoutTest::SmallGraph> g;
    Data::Graph *graph = nullptr;
    std::unique_ptr<Data::Graph> otherGraph;
    std::unique_ptr<Layout::LayoutThread> thread;
    int restartCount = 0;

    void SetUp() override
    {
        setValue("Layout.Thread.StartSleepTime", "0");
        setValue("Layout.Thread.MaxIterationsPerSecond", QString());
        setValue("Layout.Thread.RestDrift", QString());
        setRest("1000", "100");
    }

    void TearDown() override
    {
        if (thread)
            thread->stop();
        thread.reset();
        setRest(QString(), QString());
        setValue("Layout.Thread.MaxIterationsPerSecond", QString());
        setValue("Layout.Thread.RestDrift", QString());
    }

    // What the application core does for a new graph.
    void restart(Data::Graph *target)
    {
        if (thread)
            thread->stop();
        thread.reset();
        alg.SetGraph(target);
        alg.SetParameters(10, 0.7f, 1, true);
        thread = std::make_unique<Layout::LayoutThread>(&alg);
        thread->start(QThread::InheritPriority);
        thread->playLayout();
        ++restartCount;
    }

    // A tree of the given size with a selected layout (meta nodes can be added).
    void start(int nodes, float alpha = 0.005f)
    {
        if (thread)
            thread->stop();
        g = std::make_unique<LayoutTest::SmallGraph>();
        g->selectLayout();
        std::vector<osg::ref_ptr<Data::Node>> made;
        for (int i = 0; i < nodes; ++i) {
            made.push_back(g->node());
            if (i > 0)
                g->edge(made[std::size_t(i / 2)], made.back());
        }
        graph = g->graph.get();
        alg.SetAlpha(alpha);
        restart(graph);
    }

    bool settlesWithin(int ms)
    {
        return TestUtil::waitFor([&] { return thread->isLayoutSettled(); }, ms);
    }

    bool iteratesWithin(int ms)
    {
        const unsigned long long seen = thread->getIterationCount();
        return TestUtil::waitFor([&] { return thread->getIterationCount() > seen; }, ms);
    }
};

struct WakeCase
{
    const char *name;
    std::function<void(LayoutRestTest &)> wake;
};

void PrintTo(const WakeCase &c, std::ostream *os)
{
    *os << c.name;
}

struct LayoutWakeTest : LayoutRestTest, ::testing::WithParamInterface<WakeCase>
{};

TEST_P(LayoutWakeTest, RestingLayoutWakesAndRestsAgain)
{
    start(60);
    ASSERT_TRUE(settlesWithin(5000));
    EXPECT_TRUE(thread->isLayoutRunning());
    // Resting: no iteration at all, however long it lasts.
    const unsigned long long rested = thread->getIterationCount();
    QThread::msleep(150);
    EXPECT_EQ(thread->getIterationCount(), rested);

    const int restarts = restartCount;
    GetParam().wake(*this);
    // Counted from the rest on: a wake-up may already have run its iteration (and a
    // converged graph rests again after one). A new graph has a new thread.
    const unsigned long long baseline = restartCount == restarts ? rested : 0;
    EXPECT_TRUE(TestUtil::waitFor([&] { return thread->getIterationCount() > baseline; }, 2000));
    EXPECT_TRUE(settlesWithin(5000));
}

INSTANTIATE_TEST_SUITE_P(
    Events, LayoutWakeTest,
    ::testing::Values(
        WakeCase{"drag",
                 [](LayoutRestTest &f) {
                     Data::Node *node = f.graph->getNodes()->first().get();
                     node->setTargetPosition(node->getTargetPosition() + osg::Vec3f(50, 0, 0));
                     f.thread->wakeUpLayout();
                 }},
        WakeCase{"fix",
                 [](LayoutRestTest &f) {
                     f.graph->getNodes()->first()->setFixed(true);
                     f.thread->wakeUpLayout();
                 }},
        WakeCase{"play", [](LayoutRestTest &f) { f.thread->playLayout(); }},
        WakeCase{"pause then play",
                 [](LayoutRestTest &f) {
                     f.thread->pauseLayout();
                     ASSERT_TRUE(
                         TestUtil::waitFor([&] { return !f.thread->isLayoutRunning(); }, 5000));
                     EXPECT_FALSE(f.thread->isLayoutSettled());
                     f.thread->playLayout();
                 }},
        WakeCase{"speed slider", [](LayoutRestTest &f) { f.thread->setAlpha(0.007f); }},
        WakeCase{"meta node added",
                 [](LayoutRestTest &f) {
                     f.thread->pauseLayout();
                     ASSERT_TRUE(
                         TestUtil::waitFor([&] { return !f.thread->isLayoutRunning(); }, 5000));
                     osg::ref_ptr<Data::Node> meta = f.g->metaNode(osg::Vec3f(5, 5, 5));
                     f.g->metaEdge(meta, f.graph->getNodes()->first());
                     f.thread->playLayout();
                 }},
        WakeCase{"new parameters",
                 [](LayoutRestTest &f) { f.alg.SetParameters(12, 0.7f, 1, true); }},
        WakeCase{"settings applied",
                 [](LayoutRestTest &f) {
                     setRest("1000", "150");
                     f.thread->reloadConfig();
                 }},
        WakeCase{"new graph", [](LayoutRestTest &f) {
                     f.otherGraph = Layout::RandomGraph::generate(30, 2, 4);
                     f.restart(f.otherGraph.get());
                 }}));

TEST_F(LayoutRestTest, AbsentOrUnusableThresholdNeverRests)
{
    // At this speed every step is cut to its longest: nothing ever converges on its own.
    for (const char *threshold : {"", "abc", "-1"}) {
        SCOPED_TRACE(threshold);
        setRest(threshold, "0");
        start(40, 1000.0f);
        ASSERT_TRUE(iteratesWithin(2000));
        QThread::msleep(200);
        EXPECT_FALSE(thread->isLayoutSettled());
        EXPECT_TRUE(iteratesWithin(2000));
    }
}

TEST_F(LayoutRestTest, StepsAboveTheThresholdKeepTheLayoutGoing)
{
    setRest("1", "0");
    start(40, 1000.0f);
    ASSERT_TRUE(iteratesWithin(2000));
    QThread::msleep(200);
    EXPECT_FALSE(thread->isLayoutSettled());
    // The same steps under a threshold above them: it rests.
    setRest("100", "50");
    thread->reloadConfig();
    EXPECT_TRUE(settlesWithin(5000));
}

// At this speed every step is cut to its longest, so the largest step never gets small; how
// far the picture drifts between two looks decides alone.
struct DriftRestCase
{
    const char *name;
    const char *drift;
    bool rests;
};

void PrintTo(const DriftRestCase &c, std::ostream *os)
{
    *os << c.name;
}

struct LayoutDriftTest : LayoutRestTest, ::testing::WithParamInterface<DriftRestCase>
{};

TEST_P(LayoutDriftTest, DriftUnderItsLimitRestsTheLayout)
{
    setRest(QString(), "100");
    setValue("Layout.Thread.RestDrift", GetParam().drift);
    start(40, 1000.0f);
    ASSERT_TRUE(iteratesWithin(2000));
    EXPECT_EQ(settlesWithin(1500), GetParam().rests);
    if (!GetParam().rests)
        return;
    // Woken, it gets a whole rest time to move before it may rest again.
    const unsigned long long rested = thread->getIterationCount();
    thread->wakeUpLayout();
    EXPECT_TRUE(TestUtil::waitFor([&] { return thread->getIterationCount() > rested; }, 2000));
    EXPECT_TRUE(settlesWithin(3000));
}

INSTANTIATE_TEST_SUITE_P(Limits, LayoutDriftTest,
                         ::testing::Values(DriftRestCase{"far above any drift", "1000", true},
                                           DriftRestCase{"below the drift", "0.0000001", false},
                                           DriftRestCase{"absent", "", false},
                                           DriftRestCase{"unusable", "abc", false}),
                         [](const ::testing::TestParamInfo<DriftRestCase> &param) {
                             std::string name = param.param.name;
                             for (char &c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

TEST_F(LayoutRestTest, PausedIsNotSettled)
{
    start(40);
    ASSERT_TRUE(settlesWithin(5000));
    thread->pauseLayout();
    ASSERT_TRUE(TestUtil::waitFor([&] { return !thread->isLayoutRunning(); }, 5000));
    EXPECT_FALSE(thread->isLayoutSettled());
    // A drag does not wake a paused layout.
    thread->wakeUpLayout();
    const unsigned long long seen = thread->getIterationCount();
    QThread::msleep(100);
    EXPECT_EQ(thread->getIterationCount(), seen);
}

TEST_F(LayoutRestTest, IterationsArePacedToTheConfiguredRate)
{
    setRest(QString(), QString());
    setValue("Layout.Thread.MaxIterationsPerSecond", "50");
    start(20, 1000.0f);
    ASSERT_TRUE(iteratesWithin(2000));
    QElapsedTimer clock;
    clock.start();
    const unsigned long long first = thread->getIterationCount();
    QThread::msleep(400);
    const unsigned long long done = thread->getIterationCount() - first;
    // At most one iteration per 20 ms of the time that passed, and one more in progress.
    EXPECT_LE(done, unsigned(clock.elapsed() / 20 + 2));
    EXPECT_GE(done, 1u);
}

TEST_F(LayoutRestTest, SmallGraphIsLaidOutOnOneThread)
{
    start(34);
    ASSERT_TRUE(iteratesWithin(2000));
    EXPECT_EQ(alg.GetThreadsInUse(), 1u);
}

TEST(LayoutThreadCount, GrowsWithTheNodeCountUpToTheUsableCpus)
{
    const unsigned cpus = App::usableCpuCount();
    const unsigned most = cpus >= 4 ? cpus - 1 : cpus;
    EXPECT_EQ(Layout::FRAlgorithm::AutomaticThreadCount(0), 1u);
    EXPECT_EQ(Layout::FRAlgorithm::AutomaticThreadCount(82), 1u);
    EXPECT_EQ(Layout::FRAlgorithm::AutomaticThreadCount(1000), 1u);
    unsigned previous = 1;
    for (std::size_t nodes : {2000u, 5000u, 20000u, 100000u}) {
        const unsigned threads = Layout::FRAlgorithm::AutomaticThreadCount(nodes);
        EXPECT_GE(threads, previous) << nodes;
        EXPECT_LE(threads, most) << nodes;
        previous = threads;
    }
    EXPECT_EQ(Layout::FRAlgorithm::AutomaticThreadCount(100000), most);
}

TEST(LayoutThreadCount, CountsEachPairOnceAndTheApproximationByItsNodes)
{
    const unsigned cpus = App::usableCpuCount();
    const unsigned most = cpus >= 4 ? cpus - 1 : cpus;
    // 2,000 nodes are about two million pairs, a little under two threads' worth.
    EXPECT_EQ(Layout::FRAlgorithm::AutomaticThreadCount(2000), std::min(2u, most));
    // The approximation of two thousand nodes stays on one thread; from three thousand on it
    // shares out, a thread for every 250 nodes.
    EXPECT_EQ(Layout::FRAlgorithm::AutomaticThreadCount(2000, true), 1u);
    EXPECT_EQ(Layout::FRAlgorithm::AutomaticThreadCount(3000, true), std::min(12u, most));
    EXPECT_EQ(Layout::FRAlgorithm::AutomaticThreadCount(5000), std::min(12u, most));
    unsigned previous = 1;
    for (std::size_t nodes : {1000u, 5000u, 20000u, 100000u, 1000000u}) {
        const unsigned threads = Layout::FRAlgorithm::AutomaticThreadCount(nodes, true);
        EXPECT_GE(threads, previous) << nodes;
        EXPECT_LE(threads, most) << nodes;
        previous = threads;
    }
    EXPECT_EQ(Layout::FRAlgorithm::AutomaticThreadCount(1000000, true), most);
}

} // namespace
