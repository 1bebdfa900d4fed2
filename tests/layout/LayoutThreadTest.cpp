#include "layout/LayoutThread.h"

#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "layout/FRAlgorithm.h"
#include "tests/common/TestUtil.h"
#include "tests/layout/LayoutTestGraphs.h"
#include "tools/graph3d-layout/RandomGraph.h"

#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using LayoutTest::SmallGraph;

const char *const sleepKey = "Layout.Thread.StartSleepTime";

void setStartSleep(const QString &value)
{
    App::ConfigStore::getInstance()->setValue(sleepKey, value);
}

// The pause handshake as the GUI performs it; returns whether the layout was running.
bool pauseAndWait(Layout::LayoutThread &thread, int timeoutMs = 5000)
{
    const bool wasRunning = thread.isLayoutRunning();
    thread.pauseLayout();
    EXPECT_TRUE(TestUtil::waitFor([&] { return !thread.isLayoutRunning(); }, timeoutMs));
    return wasRunning;
}

bool allFinite(const Data::Graph &graph)
{
    for (const osg::Vec3f &p : LayoutTest::positions(graph)) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return false;
    }
    return true;
}

struct LayoutThreadTest : ::testing::Test
{
    Layout::FRAlgorithm alg;
    // The graphs outlive the thread (declared before it, and TearDown stops it first).
    SmallGraph g;
    std::unique_ptr<Data::Graph> graph;
    std::unique_ptr<Layout::LayoutThread> thread;

    void SetUp() override
    {
        setStartSleep("0");
        // What is tested here is the loop's handshake, not the scheduling class of its
        // workers: idle-class workers hardly run while other programs keep every core busy
        // (a loaded test run), and each bounded wait below would then measure those.
        App::ConfigStore::getInstance()->setValue(QStringLiteral("Layout.Thread.WorkerIdle"),
                                                  QString());
    }

    void TearDown() override
    {
        if (thread)
            thread->stop();
        thread.reset();
    }

    // What App::Runtime::restartLayout does.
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
    }

    void restartRandom(int nodes, unsigned seed = 1)
    {
        graph = Layout::RandomGraph::generate(nodes, 3, seed);
        alg.SetThreadCount(4);
        restart(graph.get());
    }

    bool movesWithin(int ms)
    {
        const std::vector<osg::Vec3f> before = LayoutTest::positions(*graph);
        return TestUtil::waitFor([&] { return LayoutTest::positions(*graph) != before; }, ms);
    }
};

TEST_F(LayoutThreadTest, StartSleepTimeAbsentOrNotANumberIsZero)
{
    App::ConfigStore::getInstance()->setValue(sleepKey, QString());
    EXPECT_EQ(Layout::LayoutThread(&alg).getStartSleepTime(), 0);
    setStartSleep("abc");
    EXPECT_EQ(Layout::LayoutThread(&alg).getStartSleepTime(), 0);
    setStartSleep("2");
    EXPECT_EQ(Layout::LayoutThread(&alg).getStartSleepTime(), 2);
}

TEST_F(LayoutThreadTest, WithoutStartSleepIterationsStartAtOnce)
{
    setStartSleep("abc");
    restartRandom(100);
    EXPECT_TRUE(movesWithin(1000));
    EXPECT_TRUE(thread->isLayoutRunning());
}

TEST_F(LayoutThreadTest, StartSleepTimeTwoHoldsEveryNodeForTwoSeconds)
{
    setStartSleep("2");
    QElapsedTimer clock;
    clock.start();
    restartRandom(100);
    const std::vector<osg::Vec3f> before = LayoutTest::positions(*graph);
    QThread::msleep(1500);
    if (clock.elapsed() < 1900) {
        EXPECT_EQ(LayoutTest::positions(*graph), before);
    }
    EXPECT_TRUE(movesWithin(4000));
    EXPECT_GE(clock.elapsed(), 2000);
}

TEST_F(LayoutThreadTest, StopDuringTheStartDelayReturnsSoon)
{
    setStartSleep("30");
    restartRandom(50);
    QElapsedTimer clock;
    clock.start();
    thread->stop();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(thread->isRunning());
}

// A change the layout must not see half-done waits for the hold: a layout that plays but
// has not begun iterating (in its start delay here; just played, in the main window) would
// begin an iteration in the middle of the change, so it is paused all the same.
TEST_F(LayoutThreadTest, HoldPausesAPlayingLayoutThatHasNotBegunIterating)
{
    setStartSleep("30");
    restartRandom(50);
    ASSERT_FALSE(thread->isLayoutRunning());
    EXPECT_TRUE(thread->holdLayout());
    EXPECT_TRUE(alg.IsPaused());
    EXPECT_FALSE(thread->isLayoutRunning());
    // Paused already: it was not playing, and stays paused.
    EXPECT_FALSE(thread->holdLayout());
    EXPECT_TRUE(alg.IsPaused());
}

TEST_F(LayoutThreadTest, HoldWaitsForTheRunningIterationAndNothingMovesWhileHeld)
{
    restartRandom(400);
    ASSERT_TRUE(movesWithin(2000));
    EXPECT_TRUE(thread->holdLayout());
    EXPECT_FALSE(thread->isLayoutRunning());
    const std::vector<osg::Vec3f> held = LayoutTest::positions(*graph);
    QThread::msleep(200);
    EXPECT_EQ(LayoutTest::positions(*graph), held);
    thread->playLayout();
    EXPECT_TRUE(movesWithin(2000));
    // A thread that is not running holds nothing.
    thread->stop();
    EXPECT_FALSE(thread->holdLayout());
}

TEST_F(LayoutThreadTest, PauseStopsWithin100MsAndPlayResumes)
{
    restartRandom(400);
    ASSERT_TRUE(movesWithin(2000));
    QElapsedTimer clock;
    clock.start();
    thread->pauseLayout();
    ASSERT_TRUE(TestUtil::waitFor([&] { return !thread->isLayoutRunning(); }, 2000));
    EXPECT_LT(clock.elapsed(), 400); // about 100 ms; generous for sanitizer builds
    const std::vector<osg::Vec3f> paused = LayoutTest::positions(*graph);
    QThread::msleep(300);
    EXPECT_EQ(LayoutTest::positions(*graph), paused);
    EXPECT_TRUE(thread->isRunning());

    thread->playLayout();
    EXPECT_TRUE(TestUtil::waitFor([&] { return thread->isLayoutRunning(); }, 5000));
    EXPECT_TRUE(movesWithin(2000));
}

// The approximation shares its tree's build and sum over the workers; a pause or a stop in
// the middle of either abandons it like the exact sum.
TEST_F(LayoutThreadTest, BarnesHutPausesResumesAndStops)
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    config->setValue(QStringLiteral("Layout.Algorithm.Method"), QStringLiteral("barnes-hut"));
    restartRandom(3000);
    config->setValue(QStringLiteral("Layout.Algorithm.Method"), QString());
    ASSERT_TRUE(alg.UsesBarnesHut());
    ASSERT_TRUE(movesWithin(5000));
    pauseAndWait(*thread);
    const std::vector<osg::Vec3f> paused = LayoutTest::positions(*graph);
    QThread::msleep(200);
    EXPECT_EQ(LayoutTest::positions(*graph), paused);
    thread->playLayout();
    EXPECT_TRUE(movesWithin(5000));
    thread->stop();
    EXPECT_TRUE(allFinite(*graph));
}

TEST_F(LayoutThreadTest, ConvergedLayoutStaysRunningAndWakesUp)
{
    auto a = g.node();
    auto b = g.node();
    g.edge(a, b);
    restart(g.graph.get());
    ASSERT_TRUE(TestUtil::waitFor([&] { return g.graph->isFrozen(); }, 20000));
    EXPECT_TRUE(thread->isLayoutRunning());

    // A dragged node wakes the layout.
    a->setTargetPosition(a->getTargetPosition() + osg::Vec3f(200, 0, 0));
    thread->wakeUpLayout();
    EXPECT_TRUE(TestUtil::waitFor(
        [&] { return (a->getTargetPosition() - b->getTargetPosition()).length() < 100; }, 20000));
    ASSERT_TRUE(TestUtil::waitFor([&] { return g.graph->isFrozen(); }, 20000));

    // A paused layout is not woken.
    pauseAndWait(*thread);
    g.graph->setFrozen(true);
    a->setTargetPosition(a->getTargetPosition() + osg::Vec3f(200, 0, 0));
    const osg::Vec3f dragged = a->getTargetPosition();
    thread->wakeUpLayout();
    QThread::msleep(300);
    EXPECT_TRUE(g.graph->isFrozen());
    EXPECT_EQ(a->getTargetPosition(), dragged);
    EXPECT_FALSE(thread->isLayoutRunning());
}

TEST_F(LayoutThreadTest, AllNodesFixedFreezesTheGraph)
{
    for (int i = 0; i < 5; ++i)
        g.node(osg::Vec3f(float(i) * 20, 0, 0))->setFixed(true);
    restart(g.graph.get());
    EXPECT_TRUE(TestUtil::waitFor([&] { return g.graph->isFrozen(); }, 2000));
    EXPECT_TRUE(thread->isLayoutRunning());
}

// A node unfixed while the layout's last still iteration runs is not lost: that iteration
// saw the node fixed and moved nothing, and the layout must not rest on it. The iteration is
// held at its end until the unfix is done, as a busy machine may hold it.
TEST(LayoutConvergence, UnfixDuringTheLastStillIterationWakesTheLayout)
{
    SmallGraph g;
    auto held = g.node(osg::Vec3f(0, 0, 0));
    auto anchor = g.node(osg::Vec3f(300, 0, 0));
    g.edge(held, anchor);
    held->setFixed(true);
    anchor->setFixed(true);
    Layout::FRAlgorithm alg;
    alg.SetGraph(g.graph.get());
    alg.SetParameters(10, 0.7f, 1, true);

    std::mutex mutex;
    std::condition_variable changed;
    // guarded by mutex
    bool still = false;
    bool unfixed = false;
    const auto holdTheFirstStillIteration = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (still)
            return;
        still = true;
        changed.notify_all();
        changed.wait(lock, [&] { return unfixed; });
    };
    std::thread layout([&] { alg.RunIterations({}, holdTheFirstStillIteration); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return still; });
    }
    // What the main window's Unfix does.
    held->setFixed(false);
    alg.Resume();
    {
        std::lock_guard<std::mutex> lock(mutex);
        unfixed = true;
    }
    changed.notify_all();

    const bool moved =
        TestUtil::waitFor([&] { return held->getTargetPosition() != osg::Vec3f(0, 0, 0); }, 5000);
    alg.RequestStop();
    layout.join();
    EXPECT_TRUE(moved);
    EXPECT_EQ(anchor->getTargetPosition(), osg::Vec3f(300, 0, 0));
}

TEST_F(LayoutThreadTest, AlphaChangesWhileIterating)
{
    restartRandom(300);
    for (int i = 0; i < 50; ++i) {
        thread->setAlpha(0.001f * float(i % 10 + 1));
        QThread::msleep(2);
    }
    thread->setAlpha(0.005f);
    EXPECT_FLOAT_EQ(alg.GetAlpha(), 0.005f);
    // A small graph may have converged meanwhile; it is still iterating or idling.
    EXPECT_TRUE(thread->isLayoutRunning());
    EXPECT_TRUE(allFinite(*graph));
}

TEST_F(LayoutThreadTest, DraggingAndPlayPauseWhileIterating)
{
    restartRandom(300);
    const osg::ref_ptr<Data::Node> node = graph->getNodes()->constBegin().value();
    for (int i = 0; i < 40; ++i) {
        node->setTargetPosition(osg::Vec3f(float(i), 0, 0));
        node->getCurrentPosition(true, 0.5f);
        thread->wakeUpLayout();
        if (i % 8 == 0)
            thread->pauseLayout();
        if (i % 8 == 4)
            thread->playLayout();
        QThread::msleep(3);
    }
    // Whether or not the graph converged meanwhile, a node dragged far away is pulled back.
    node->setTargetPosition(osg::Vec3f(2000, 0, 0));
    thread->playLayout();
    EXPECT_TRUE(TestUtil::waitFor([&] { return node->getTargetPosition().x() < 1999; }, 2000));
    EXPECT_TRUE(allFinite(*graph));
}

TEST_F(LayoutThreadTest, MetaNodeEditsUnderThePauseHandshake)
{
    g.selectLayout();
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    for (int i = 0; i < 150; ++i)
        nodes.push_back(g.node());
    for (int i = 1; i < 150; ++i)
        g.edge(nodes[std::size_t(i)], nodes[std::size_t(i / 2)]);
    alg.SetThreadCount(3);
    restart(g.graph.get());
    // The layout is meant to run throughout, so each edit plays it again: whether the loop
    // had already resumed from the last play when the next pause came is up to the
    // scheduler, and a loaded machine may not have resumed it within the short waits.
    for (int round = 0; round < 12; ++round) {
        pauseAndWait(*thread);
        osg::ref_ptr<Data::Node> meta = g.metaNode(osg::Vec3f(0, 0, float(round)));
        for (int k = 0; k < 3; ++k)
            g.metaEdge(meta, nodes[std::size_t((round * 7 + k * 13) % 150)]);
        thread->playLayout();
        QThread::msleep(20);

        if (round % 3 == 2) {
            pauseAndWait(*thread);
            const QList<osg::ref_ptr<Data::Node>> metas = g.graph->getMetaNodes()->values();
            for (const osg::ref_ptr<Data::Node> &m : metas)
                g.graph->removeNode(m);
            thread->playLayout();
            QThread::msleep(10);
        }
    }
    EXPECT_TRUE(TestUtil::waitFor([&] { return thread->isLayoutRunning(); }, 5000));
    pauseAndWait(*thread);
    EXPECT_TRUE(allFinite(*g.graph));
    EXPECT_TRUE(g.graph->getMetaNodes()->isEmpty());
}

TEST_F(LayoutThreadTest, RestartWhilePausedStopsTheOldThreadAndPlays)
{
    restartRandom(200, 1);
    pauseAndWait(*thread);
    Layout::LayoutThread *old = thread.get();
    std::unique_ptr<Data::Graph> previous = std::move(graph);
    graph = Layout::RandomGraph::generate(120, 3, 2);
    restart(graph.get());
    EXPECT_NE(thread.get(), nullptr);
    EXPECT_TRUE(thread->isRunning());
    EXPECT_TRUE(movesWithin(2000));
    EXPECT_TRUE(thread->isLayoutRunning());
    static_cast<void>(old);
    // The old graph is no longer touched.
    const std::vector<osg::Vec3f> before = LayoutTest::positions(*previous);
    QThread::msleep(200);
    EXPECT_EQ(LayoutTest::positions(*previous), before);
}

TEST_F(LayoutThreadTest, StopWaitsForTheLoopAtExit)
{
    restartRandom(3000);
    ASSERT_TRUE(movesWithin(5000));
    QElapsedTimer clock;
    clock.start();
    thread->stop();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(thread->isRunning());
    EXPECT_FALSE(thread->isLayoutRunning());
    const std::vector<osg::Vec3f> after = LayoutTest::positions(*graph);
    QThread::msleep(100);
    EXPECT_EQ(LayoutTest::positions(*graph), after);
    // The algorithm serves a new thread afterwards.
    restart(graph.get());
    EXPECT_TRUE(movesWithin(5000));
}

TEST_F(LayoutThreadTest, StopOfANeverStartedThreadReturnsAtOnce)
{
    Layout::LayoutThread idle(&alg);
    idle.stop();
    EXPECT_FALSE(alg.IsStopRequested());
    EXPECT_FALSE(idle.isLayoutRunning());
}

TEST_F(LayoutThreadTest, SliderValueFiveIsTheInitialAlpha)
{
    Layout::LayoutThread idle(&alg);
    idle.setAlpha(5 * 0.001f);
    EXPECT_FLOAT_EQ(alg.GetAlpha(), 0.005f);
}

} // namespace
