#include "layout/WorkerPool.h"

#include <atomic>
#include <gtest/gtest.h>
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

TEST(WorkerPool, OneThreadRunsOnTheCaller)
{
    Layout::WorkerPool pool(1);
    Work work;
    work.hits.assign(50, 0);
    EXPECT_TRUE(pool.run(work.hits.size(), mark, &work));
    for (int hit : work.hits)
        EXPECT_EQ(hit, 1);
}

} // namespace
