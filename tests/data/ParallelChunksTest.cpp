#include "data/ParallelChunks.h"

#include <atomic>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// A share that fails (an allocation in a big build) must not end the process: the others
// finish, and the caller gets the failure.
TEST(ParallelChunksTest, AFailingShareIsRethrownToTheCallerOnceAllHaveEnded)
{
    for (std::size_t failing : {std::size_t(0), std::size_t(3)}) {
        SCOPED_TRACE(failing);
        std::vector<std::atomic<int>> ran(6);
        bool thrown = false;
        try {
            Data::runShares(ran.size(), [&](std::size_t share) {
                ran[share] = 1;
                if (share == failing)
                    throw std::bad_alloc();
            });
        } catch (const std::bad_alloc &) {
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        for (std::size_t share = 0; share < ran.size(); ++share)
            EXPECT_EQ(ran[share].load(), 1) << share;
    }
}

TEST(ParallelChunksTest, EveryItemIsVisitedOnceWithoutFailures)
{
    std::vector<std::atomic<int>> seen(50000);
    Data::forEachChunk(seen.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            ++seen[i];
    });
    for (const std::atomic<int> &count : seen)
        ASSERT_EQ(count.load(), 1);
}

} // namespace
