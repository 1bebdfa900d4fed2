#include "layout/FrameGate.h"

#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#include "layout/WorkerPool.h"
#include "tests/common/TestUtil.h"
#include "tests/layout/LayoutTestGraphs.h"
#include "tools/graph3d-layout/RandomGraph.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Polls up to timeoutMs for pred() without an event loop (plain std::thread tests).
template <typename Pred> bool pollFor(Pred pred, int timeoutMs = 5000)
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool releaseWhenSet(const void *flag)
{
    return static_cast<const std::atomic<bool> *>(flag)->load();
}

TEST(FrameGate, AnOpenGateLetsEveryoneThrough)
{
    Layout::FrameGate gate;
    EXPECT_FALSE(gate.isClosed());
    EXPECT_FALSE(gate.waitWhileClosed(nullptr, nullptr));
    EXPECT_FALSE(gate.waitWhileClosed(nullptr, nullptr, 0.5));
    EXPECT_EQ(gate.getWaits(), 0u);
}

TEST(FrameGate, ClosingNestsAndCountsOnceAFrame)
{
    Layout::FrameGate gate;
    {
        const Layout::FrameGate::Closed outer(gate);
        {
            const Layout::FrameGate::Closed inner(gate);
            EXPECT_TRUE(gate.isClosed());
        }
        // The inner part of the frame ended; the frame has not.
        EXPECT_TRUE(gate.isClosed());
    }
    EXPECT_FALSE(gate.isClosed());
    EXPECT_EQ(gate.getClosings(), 1u);
}

TEST(FrameGate, AWaiterSleepsUntilTheGateOpens)
{
    Layout::FrameGate gate;
    gate.close();
    std::atomic<bool> through{false};
    std::atomic<bool> slept{false};
    std::thread waiter([&] {
        slept = gate.waitWhileClosed(nullptr, nullptr);
        through = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(through.load());
    gate.open();
    waiter.join();
    EXPECT_TRUE(through.load());
    EXPECT_TRUE(slept.load());
    EXPECT_EQ(gate.getWaits(), 1u);
}

TEST(FrameGate, ItsReleaseLetsAWaiterGoWhileTheGateStaysClosed)
{
    Layout::FrameGate gate;
    const Layout::FrameGate::Closed closed(gate);
    std::atomic<bool> release{false};
    std::atomic<bool> through{false};
    std::thread waiter([&] {
        gate.waitWhileClosed(&releaseWhenSet, &release);
        through = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(through.load());
    release = true;
    gate.wakeWaiters();
    EXPECT_TRUE(pollFor([&] { return through.load(); }));
    waiter.join();
    // Released already: it does not wait again.
    EXPECT_FALSE(gate.waitWhileClosed(&releaseWhenSet, &release));
}

TEST(FrameGate, ABoundedWaiterNeverWaitsLongerThanTheLongestWait)
{
    Layout::FrameGate gate;
    const Layout::FrameGate::Closed closed(gate);
    std::atomic<bool> done{false};
    std::atomic<long long> waitedMs{0};
    std::thread waiter([&] {
        // A gate that never opens does not keep it.
        const Clock::time_point start = Clock::now();
        EXPECT_TRUE(gate.waitWhileClosed(nullptr, nullptr, 0.5));
        waitedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        done = true;
    });
    EXPECT_TRUE(pollFor([&] { return done.load(); }));
    waiter.join();
    EXPECT_GE(waitedMs.load(), Layout::FrameGate::MaxWaitMs - 1);
}

TEST(FrameGate, ItHoldsItsWaitersForAtMostTheirShareOfTheTime)
{
    Layout::FrameGate gate;
    // The waiters ask for a half (while the gate is open they pass at once).
    EXPECT_FALSE(gate.waitWhileClosed(nullptr, nullptr, 0.5));
    const auto window = std::chrono::milliseconds(int(Layout::FrameGate::HeldWindowSeconds * 1000));
    gate.close();
    // Nothing held so far: this closing holds them.
    EXPECT_TRUE(gate.isClosed());
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    gate.open();
    gate.close();
    // The time lately was all held: they run through this closing, every one of them.
    EXPECT_FALSE(gate.isClosed());
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (!gate.waitWhileClosed(nullptr, nullptr, 0.5))
                ++through;
        });
    for (std::thread &waiter : waiters)
        waiter.join();
    EXPECT_EQ(through.load(), 3);
    gate.open();
    // A window's length open: what was held weighs at most 1/e of the time since.
    std::this_thread::sleep_for(window);
    gate.close();
    EXPECT_TRUE(gate.isClosed());
    gate.open();
    EXPECT_EQ(gate.getClosings(), 3u);
}

struct Counted
{
    std::vector<std::atomic<int>> hits;
    explicit Counted(std::size_t units)
        : hits(units)
    {}
};

bool count(void *context, std::size_t unit)
{
    static_cast<Counted *>(context)->hits[unit].fetch_add(1);
    return true;
}

int total(const Counted &c)
{
    int sum = 0;
    for (const std::atomic<int> &h : c.hits)
        sum += h.load();
    return sum;
}

TEST(FrameGate, APoolTakesNoUnitWhileTheGateIsClosedAndEveryUnitOnceAfter)
{
    Layout::FrameGate gate;
    Layout::WorkerPool pool(4);
    pool.setGate(&gate, nullptr, nullptr);
    Counted work(64);
    gate.close();
    std::atomic<bool> finished{false};
    std::thread caller([&] {
        EXPECT_TRUE(pool.run(work.hits.size(), &count, &work));
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(total(work), 0);
    EXPECT_FALSE(finished.load());
    gate.open();
    caller.join();
    for (const std::atomic<int> &h : work.hits)
        EXPECT_EQ(h.load(), 1);
    // Without a gate, a closed one does not matter.
    pool.setGate(nullptr, nullptr, nullptr);
    const Layout::FrameGate::Closed closed(gate);
    Counted again(16);
    EXPECT_TRUE(pool.run(again.hits.size(), &count, &again));
    EXPECT_EQ(total(again), 16);
}

TEST(FrameGate, ARunWhoseReleaseHoldsEndsWhileTheGateStaysClosed)
{
    Layout::FrameGate gate;
    Layout::WorkerPool pool(4);
    std::atomic<bool> release{false};
    pool.setGate(&gate, &releaseWhenSet, &release);
    const Layout::FrameGate::Closed closed(gate);
    Counted work(64);
    std::atomic<bool> finished{false};
    std::thread caller([&] {
        EXPECT_TRUE(pool.run(work.hits.size(), &count, &work));
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(finished.load());
    release = true;
    gate.wakeWaiters();
    EXPECT_TRUE(pollFor([&] { return finished.load(); }));
    caller.join();
    EXPECT_EQ(total(work), 64);
}

const char *const shareKey = "Layout.Thread.FrameWaitShare";

std::vector<osg::Vec3f> layOut(Layout::RepulsionMethod method, int nodes, unsigned threads,
                               bool gateFlickers)
{
    std::unique_ptr<Data::Graph> graph = Layout::RandomGraph::generate(nodes, 3, 11);
    Layout::FRAlgorithm alg;
    alg.SetThreadCount(threads);
    alg.SetGraph(graph.get());
    alg.SetParameters(10, 0.7f, 1, true);
    alg.SetRepulsionMethod(method);
    std::vector<osg::Vec3f> start;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    for (int i = 0; i < nodes; ++i)
        start.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    LayoutTest::setPositions(*graph, start);
    // Frames come and go on another thread while the layout iterates.
    std::atomic<bool> stop{false};
    std::thread frames;
    if (gateFlickers) {
        frames = std::thread([&] {
            while (!stop.load()) {
                {
                    const Layout::FrameGate::Closed closed;
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    }
    std::srand(77);
    for (int i = 0; i < 4; ++i)
        alg.Iterate();
    stop = true;
    if (frames.joinable())
        frames.join();
    return LayoutTest::positions(*graph);
}

struct GateCase
{
    const char *name;
    Layout::RepulsionMethod method;
    int nodes;
};

void PrintTo(const GateCase &c, std::ostream *os)
{
    *os << c.name;
}

class FrameGateResultTest : public ::testing::TestWithParam<GateCase>
{};

// The gate only delays units: the layout computes the same positions, bit for bit.
TEST_P(FrameGateResultTest, WaitingForFramesChangesNoPosition)
{
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    const GateCase &c = GetParam();
    conf->setValue(shareKey, QString());
    const std::vector<osg::Vec3f> one = layOut(c.method, c.nodes, 1, false);
    conf->setValue(shareKey, QStringLiteral("0.95"));
    const std::vector<osg::Vec3f> gated = layOut(c.method, c.nodes, 6, true);
    conf->setValue(shareKey, QString());
    ASSERT_EQ(one.size(), gated.size());
    EXPECT_EQ(std::memcmp(one.data(), gated.data(), one.size() * sizeof(osg::Vec3f)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, FrameGateResultTest,
    ::testing::Values(GateCase{"exact", Layout::RepulsionMethod::Exact, 700},
                      // Many tiles: the threads also wait between the exact sum's tiles.
                      GateCase{"exactManyTiles", Layout::RepulsionMethod::Exact, 2800},
                      GateCase{"barnesHut", Layout::RepulsionMethod::BarnesHut, 5000}),
    [](const ::testing::TestParamInfo<GateCase> &param) { return param.param.name; });

// A frame that never ends (the gate stays closed) must not hold up the GUI thread's pause
// handshake or a stop: both let the layout's threads finish the iteration at once. Released,
// each thread asleep at the gate when the pause or stop comes wakes once and none sleeps
// again; not released, they would sit out a bounded wait before every further unit of the
// iteration, and there are hundreds of them in an iteration of this graph.
struct FrameGateHandshakeTest : ::testing::Test
{
    Layout::FRAlgorithm alg;
    std::unique_ptr<Data::Graph> graph;
    std::unique_ptr<Layout::LayoutThread> thread;
    std::vector<std::pair<QString, QString>> saved;

    void set(const QString &key, const QString &value)
    {
        App::ConfigStore *conf = App::ConfigStore::getInstance();
        saved.emplace_back(key, conf->getValue(key));
        conf->setValue(key, value);
    }

    void SetUp() override
    {
        set(QStringLiteral("Layout.Thread.StartSleepTime"), QStringLiteral("0"));
        set(QStringLiteral("Layout.Thread.WorkerIdle"), QString());
        // A layout that rested would have no thread at the gate to release. On slow cores
        // an iteration can take longer than the rest time, so the drift rule is off too.
        set(QStringLiteral("Layout.Thread.RestThreshold"), QString());
        set(QStringLiteral("Layout.Thread.RestDrift"), QString());
        set(QStringLiteral("Layout.Algorithm.Method"), QStringLiteral("barnes-hut"));
        set(QString::fromLatin1(shareKey), QStringLiteral("0.95"));
        graph = Layout::RandomGraph::generate(20000, 3, 3);
        alg.SetThreadCount(4);
        alg.SetGraph(graph.get());
        alg.SetParameters(10, 0.7f, 1, true);
        thread = std::make_unique<Layout::LayoutThread>(&alg);
        thread->start(QThread::InheritPriority);
        thread->playLayout();
    }

    void TearDown() override
    {
        thread->stop();
        thread.reset();
        App::ConfigStore *conf = App::ConfigStore::getInstance();
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            conf->setValue(it->first, it->second);
    }

    // Runs call on a thread of its own while the gate stays closed; true when it returned
    // within the bound. Otherwise the gate is opened so that the call can end.
    template <typename Call>
    bool returnsWhileClosed(std::unique_ptr<Layout::FrameGate::Closed> &closed, Call call)
    {
        std::atomic<bool> done{false};
        std::thread caller([&] {
            call();
            done.store(true);
        });
        const bool returned = pollFor([&] { return done.load(); }, 30000);
        if (!returned)
            closed.reset();
        caller.join();
        return returned;
    }
};

TEST_F(FrameGateHandshakeTest, HoldAndStopDoNotWaitForAFrameThatNeverEnds)
{
    // Generous bounds: under sanitizers on a busy machine an iteration may take seconds.
    ASSERT_TRUE(TestUtil::waitFor([&] { return thread->getIterationCount() >= 2; }, 60000));
    Layout::FrameGate &gate = Layout::FrameGate::getInstance();
    auto closed = std::make_unique<Layout::FrameGate::Closed>(gate);
    // The layout's threads come to the gate between two units and wait there.
    ASSERT_TRUE(pollFor([&] { return gate.getWaiting() > 0; }, 60000));

    // The four threads, with a wait or two that ended just before the pause.
    constexpr std::uint64_t mostSleeps = 12;
    bool held = false;
    std::uint64_t before = gate.getWaits();
    EXPECT_TRUE(returnsWhileClosed(closed, [&] { held = thread->holdLayout(); }));
    EXPECT_LE(gate.getWaits() - before, mostSleeps);
    EXPECT_TRUE(held);
    EXPECT_FALSE(thread->isLayoutRunning());

    if (!closed)
        closed = std::make_unique<Layout::FrameGate::Closed>(gate);
    thread->playLayout();
    ASSERT_TRUE(TestUtil::waitFor([&] { return thread->isLayoutRunning(); }, 60000));
    ASSERT_TRUE(pollFor([&] { return gate.getWaiting() > 0; }, 60000));
    before = gate.getWaits();
    EXPECT_TRUE(returnsWhileClosed(closed, [&] { thread->stop(); }));
    EXPECT_LE(gate.getWaits() - before, mostSleeps);
    EXPECT_FALSE(thread->isRunning());
}

} // namespace
