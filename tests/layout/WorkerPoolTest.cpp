#include "layout/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Work
{
    std::vector<int> hits;
    std::atomic<std::size_t> stopAt{~std::size_t(0)};
};

bool mark(void *context, std::size_t unit)
{
    Work *work = static_cast<Work *>(context);
    if (unit >= work->stopAt.load())
        return false;
    work->hits[unit] += 1;
    return true;
}

TEST(WorkerPool, RunsEveryUnitExactlyOnceAcrossManyRuns)
{
    Layout::WorkerPool pool(6);
    EXPECT_EQ(pool.size(), 6u);
    Work work;
    for (int run = 0; run < 200; ++run) {
        work.hits.assign(std::size_t(run % 37), 0);
        EXPECT_TRUE(pool.run(work.hits.size(), mark, &work));
        for (int hit : work.hits)
            ASSERT_EQ(hit, 1);
    }
}

TEST(WorkerPool, AStoppingTaskEndsTheRun)
{
    Layout::WorkerPool pool(4);
    Work work;
    work.hits.assign(1000, 0);
    work.stopAt = 10;
    EXPECT_FALSE(pool.run(work.hits.size(), mark, &work));
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_LE(work.hits[i], 1);
    // The next run starts afresh.
    work.stopAt = ~std::size_t(0);
    work.hits.assign(100, 0);
    EXPECT_TRUE(pool.run(work.hits.size(), mark, &work));
    for (int hit : work.hits)
        EXPECT_EQ(hit, 1);
}

struct Watched
{
    std::atomic<bool> open{false};
    std::atomic<int> late{0};
    std::atomic<int> calls{0};
};

bool watch(void *context, std::size_t)
{
    Watched *w = static_cast<Watched *>(context);
    if (!w->open.load())
        w->late.fetch_add(1);
    w->calls.fetch_add(1);
    return true;
}

TEST(WorkerPool, NoTaskRunsOnceItsRunHasReturned)
{
    // Runs end as soon as their last unit is done, while some workers may not even have
    // woken for them; such a worker must never take a unit of a later run, whatever its size.
    Layout::WorkerPool pool(8);
    Watched first;
    Watched second;
    int expected = 0;
    for (int run = 0; run < 3000; ++run) {
        Watched &w = run % 2 ? first : second;
        const std::size_t units = std::size_t(run % 5 == 0 ? 1 : run % 17);
        w.open = true;
        EXPECT_TRUE(pool.run(units, watch, &w));
        w.open = false;
        expected += int(units);
    }
    EXPECT_EQ(first.late.load() + second.late.load(), 0);
    EXPECT_EQ(first.calls.load() + second.calls.load(), expected);
}

TEST(WorkerPool, OneThreadRunsOnTheCaller)
{
    Layout::WorkerPool pool(1);
    Work work;
    work.hits.assign(50, 0);
    EXPECT_TRUE(pool.run(work.hits.size(), mark, &work));
    for (int hit : work.hits)
        EXPECT_EQ(hit, 1);
}

// The nice value each thread that took part in a run had, by thread id.
struct Priorities
{
    std::mutex mutex;
    std::map<long, int> byThread; // guarded by mutex
};

bool notePriority(void *context, std::size_t)
{
    auto *seen = static_cast<Priorities *>(context);
    const long tid = ::syscall(SYS_gettid);
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    // Long enough that every worker gets a unit.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->byThread[tid] = nice;
    return true;
}

TEST(WorkerPool, NicerWorkersLeaveTheCallersPriorityAlone)
{
    const long caller = ::syscall(SYS_gettid);
    const int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(caller));
    for (int niceness : {0, 4}) {
        Layout::WorkerPool pool(3, niceness);
        EXPECT_EQ(pool.getNiceness(), niceness);
        Priorities seen;
        ASSERT_TRUE(pool.run(40, notePriority, &seen));
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_GE(seen.byThread.size(), 2u) << "a worker took part";
        for (const auto &[tid, nice] : seen.byThread)
            EXPECT_EQ(nice, tid == caller ? base : std::min(19, base + niceness)) << niceness;
    }
}

// The scheduling class of each thread that took part in a run, by thread id.
struct Classes
{
    std::mutex mutex;
    std::map<long, int> byThread; // guarded by mutex
};

bool noteClass(void *context, std::size_t)
{
    auto *seen = static_cast<Classes *>(context);
    const long tid = ::syscall(SYS_gettid);
    const int policy = ::sched_getscheduler(0);
    // Long enough that every worker gets a unit.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->byThread[tid] = policy;
    return true;
}

TEST(WorkerPool, IdleClassWorkersLeaveTheCallersClassAlone)
{
    const long caller = ::syscall(SYS_gettid);
    const int base = ::sched_getscheduler(0);
    for (bool idle : {false, true}) {
        Layout::WorkerPool pool(3, 2, idle);
        EXPECT_EQ(pool.isIdleClass(), idle);
        Classes seen;
        Work work;
        work.hits.assign(40, 0);
        ASSERT_TRUE(pool.run(40, noteClass, &seen));
        // The units themselves run as before.
        ASSERT_TRUE(pool.run(work.hits.size(), mark, &work));
        for (int hit : work.hits)
            EXPECT_EQ(hit, 1);
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_GE(seen.byThread.size(), 2u) << "a worker took part";
        for (const auto &[tid, policy] : seen.byThread)
            EXPECT_EQ(policy, tid == caller || !idle ? base : SCHED_IDLE) << idle;
    }
}

} // namespace
