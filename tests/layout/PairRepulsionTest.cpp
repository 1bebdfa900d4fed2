/*
 * Checks a repulsion sum over pairs of nodes that is cut into tiles, each pairing two blocks of
 * rows, and shared over a worker pool. The schedule that turns a unit number into a tile is tested
 * alone first. The later tests run clouds of nodes through add() and compare the forces with a
 * plain double-precision sum or, bit for bit, with a one-thread run. Force arrays must be as long
 * as the padded cloud and be filled beforehand, since add() adds to what they hold.
 */
#include "layout/PairRepulsion.h"

#include "layout/RepulsionKernel.h"
#include "layout/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Layout::PairRepulsion;

// Block counts around the odd/even switch of the schedule, one block, and a large one.
class PairScheduleTest : public ::testing::TestWithParam<std::size_t>
{};

// Replays the units in order and keeps its own count of tiles per block to hold against the
// schedule's. With 3 blocks there are 3 * 4 / 2 = 6 units: 0 to 2 pair each block with itself, and
// 3 to 5 are the pairs (0,1), (0,2) and (1,2) in some order.
TEST_P(PairScheduleTest, TakesEveryPairOfBlocksOnceInRoundsThatShareNoBlock)
{
    const std::size_t blocks = GetParam();
    const std::size_t units = PairRepulsion::unitCount(blocks);
    ASSERT_EQ(units, blocks * (blocks + 1) / 2);
    std::set<std::pair<std::size_t, std::size_t>> seen;
    // Tiles taken so far per block, in unit order: the count each tile expects.
    std::vector<std::uint32_t> taken(blocks, 0);
    for (std::size_t unit = 0; unit < units; ++unit) {
        const PairRepulsion::Tile t = PairRepulsion::tileOf(blocks, unit);
        ASSERT_LE(t.first, t.second) << "unit " << unit;
        ASSERT_LT(t.second, blocks) << "unit " << unit;
        EXPECT_EQ(unit < blocks, t.first == t.second) << "unit " << unit;
        EXPECT_TRUE(seen.insert({t.first, t.second}).second) << "unit " << unit;
        // These counts tell a tile how many others must be added to its block before it. They fix
        // the order of the additions, so they have to match the unit order exactly.
        EXPECT_EQ(t.firstBefore, taken[t.first]) << "unit " << unit;
        EXPECT_EQ(t.secondBefore, taken[t.second]) << "unit " << unit;
        ++taken[t.first];
        if (t.second != t.first)
            ++taken[t.second];
    }
    // A block meets itself once and each of the others once, which makes as many tiles as there
    // are blocks. A tile of a block with itself was counted once above for this reason.
    for (std::size_t b = 0; b < blocks; ++b)
        EXPECT_EQ(taken[b], blocks) << "block " << b;
}

INSTANTIATE_TEST_SUITE_P(BlockCounts, PairScheduleTest,
                         ::testing::Values(1, 2, 3, 4, 5, 11, 16, 97, 196));

struct Cloud
{
    std::size_t count;
    std::vector<float> x, y, z;

    explicit Cloud(std::size_t n)
        : count(n)
    {
        // Rounds up to a multiple of 32: 2800 nodes give 2831 / 32 = 88, so 2816 entries. The tail
        // stays zero and is not part of count.
        const std::size_t padded = (n + 31) / 32 * 32;
        x.assign(padded, 0.0f);
        y.assign(padded, 0.0f);
        z.assign(padded, 0.0f);
        // The fixed seed gives the same cloud on each run, so a failure can be repeated.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> c(-400.0f, 400.0f);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = c(random);
            y[i] = c(random);
            z[i] = c(random);
        }
    }

    // The pointers borrow this cloud's vectors, so the cloud must outlive the sum. The cut-off is
    // squared, 400 * 400 = 160000; the double-precision test repeats this value and k2 as
    // literals, which must change along with them.
    Layout::RepulsionKernel::Input input() const
    {
        Layout::RepulsionKernel::Input in;
        in.x = x.data();
        in.y = y.data();
        in.z = z.data();
        in.count = count;
        in.k2 = 100.0f;
        in.maxDistance2 = 160000.0f;
        in.useMaxDistance = true;
        return in;
    }
};

struct Forces
{
    std::vector<float> x, y, z;
};

// Runs one complete sum on a fresh pool. The x forces start at 0.5 rather than zero, so a sum that
// overwrote its output instead of adding to it would show.
Forces sumWith(unsigned threads, const Cloud &cloud,
               std::chrono::microseconds patience = std::chrono::microseconds(500))
{
    Layout::WorkerPool pool(threads);
    PairRepulsion pairs;
    pairs.setPatience(patience);
    Forces f;
    f.x.assign(cloud.x.size(), 0.5f);
    f.y.assign(cloud.x.size(), 0.0f);
    f.z.assign(cloud.x.size(), 0.0f);
    EXPECT_TRUE(pairs.add(pool, cloud.input(), f.x.data(), f.y.data(), f.z.data()));
    return f;
}

TEST(PairRepulsion, MatchesTheDoublePrecisionSumOfEveryPair)
{
    // 5,000 nodes: 20 blocks, so tiles of every kind and a short last block.
    const Cloud cloud(5000);
    const Forces f = sumWith(4, cloud);
    // Checking each seventh row keeps this quadratic reference cheap: 715 rows against 5000 nodes.
    for (std::size_t i = 0; i < cloud.count; i += 7) {
        double sx = 0.5, sy = 0.0, sz = 0.0, scale = 1.0;
        for (std::size_t j = 0; j < cloud.count; ++j) {
            const double dx = double(cloud.x[i]) - cloud.x[j];
            const double dy = double(cloud.y[i]) - cloud.y[j];
            const double dz = double(cloud.z[i]) - cloud.z[j];
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (j == i || d2 > 160000.0)
                continue;
            sx += 100.0 * dx / d2;
            sy += 100.0 * dy / d2;
            sz += 100.0 * dz / d2;
            // Adds up the sizes of the forces, not their net value. Two opposite pushes of 10
            // cancel to 0, yet each brings its own rounding error; scale is then 21 and the
            // tolerance 0.00021.
            scale += 100.0 / std::sqrt(d2);
        }
        const double tolerance = 1e-5 * scale;
        ASSERT_NEAR(f.x[i], sx, tolerance) << "row " << i;
        ASSERT_NEAR(f.y[i], sy, tolerance) << "row " << i;
        ASSERT_NEAR(f.z[i], sz, tolerance) << "row " << i;
    }
}

TEST(PairRepulsion, GivesIdenticalForcesOnAnyNumberOfThreads)
{
    // 11 blocks: an odd count, where each block sits out one round.
    const Cloud cloud(2800);
    const Forces one = sumWith(1, cloud);
    for (unsigned threads : {2u, 3u, 8u}) {
        const Forces many = sumWith(threads, cloud);
        // Exact equality is intended. Float addition depends on its order, so this holds only if
        // the tiles reach each row in the same order on any number of threads.
        for (std::size_t i = 0; i < cloud.count; ++i) {
            ASSERT_EQ(one.x[i], many.x[i]) << threads << " threads, row " << i;
            ASSERT_EQ(one.y[i], many.y[i]) << threads << " threads, row " << i;
            ASSERT_EQ(one.z[i], many.z[i]) << threads << " threads, row " << i;
        }
    }
}

TEST(PairRepulsion, TilesComputedTwiceAreAddedOnce)
{
    // With no patience, every thread that finds no free tile computes one another thread
    // holds: whichever copy comes first is added, and only once.
    const Cloud cloud(2800);
    const Forces one = sumWith(1, cloud);
    for (unsigned threads : {2u, 8u}) {
        const Forces many = sumWith(threads, cloud, std::chrono::microseconds(0));
        // Compares the whole vectors, padding included. A tile added twice would double its share
        // of the force and show up here.
        ASSERT_EQ(one.x, many.x) << threads << " threads";
        ASSERT_EQ(one.y, many.y) << threads << " threads";
        ASSERT_EQ(one.z, many.z) << threads << " threads";
    }
}

TEST(PairRepulsion, TilesThatFinishBeforeAnEarlierOneOnTheirBlockWaitForIt)
{
    // The first tile of two different blocks (unit 11 of 11 blocks) is handed on late: the
    // later tiles on its blocks finish first and park their sums until it comes. The sums
    // still come out as on one thread, where nothing overtakes.
    const Cloud cloud(2800);
    const Forces one = sumWith(1, cloud);
    Layout::WorkerPool pool(6);
    PairRepulsion pairs;
    pairs.setPatience(std::chrono::seconds(10));
    // Units 0 to 10 pair the blocks with themselves, so 11 is the first that joins two. The
    // patience is as long as the delay, to discourage idle threads from computing the held tile
    // themselves, which could leave nothing to park.
    pairs.setHandOnDelay(11, std::chrono::seconds(10));
    Forces f;
    f.x.assign(cloud.x.size(), 0.5f);
    f.y.assign(cloud.x.size(), 0.0f);
    f.z.assign(cloud.x.size(), 0.0f);
    ASSERT_TRUE(pairs.add(pool, cloud.input(), f.x.data(), f.y.data(), f.z.data()));
    EXPECT_GT(pairs.parkedCount(), 0u);
    EXPECT_EQ(one.x, f.x);
    EXPECT_EQ(one.y, f.y);
    EXPECT_EQ(one.z, f.z);
}

// At distance zero the force has the form 0 / 0. A node's pairing with itself is also at distance
// zero, yet must add nothing, or the other rows would not stay finite.
TEST(PairRepulsion, ACoincidentPairLeavesBothNodesNonFinite)
{
    Cloud cloud(1000);
    // Same block, and blocks apart.
    const std::vector<std::pair<std::size_t, std::size_t>> pairs{{3, 9}, {70, 999}};
    for (const auto &p : pairs) {
        cloud.x[p.second] = cloud.x[p.first];
        cloud.y[p.second] = cloud.y[p.first];
        cloud.z[p.second] = cloud.z[p.first];
    }
    Layout::WorkerPool pool(3);
    PairRepulsion sum;
    Forces f;
    f.x.assign(cloud.x.size(), 0.5f);
    f.y.assign(cloud.x.size(), 0.0f);
    f.z.assign(cloud.x.size(), 0.0f);
    ASSERT_TRUE(sum.add(pool, cloud.input(), f.x.data(), f.y.data(), f.z.data()));
    for (std::size_t i = 0; i < cloud.count; ++i) {
        const bool coincident = i == 3 || i == 9 || i == 70 || i == 999;
        const bool finite = std::isfinite(f.x[i]) && std::isfinite(f.y[i]) && std::isfinite(f.z[i]);
        EXPECT_EQ(finite, !coincident) << "row " << i;
    }
    // The blocks holding them are marked, and only those.
    const std::size_t rows = PairRepulsion::blockRows(cloud.count);
    // Dividing a row by the rows per block gives its block, so the expectation follows whatever
    // block size is chosen for this count.
    for (std::size_t b = 0; b * rows < cloud.count; ++b) {
        const bool holds = b == 3 / rows || b == 70 / rows || b == 999 / rows;
        EXPECT_EQ(sum.hasNonFinite(b), holds) << "block " << b;
    }
}

// What the work on whole blocks saw: for each node, how often a part held it, and its force
// when it did.
struct WholeRecord
{
    // Points at the arrays being summed and must be set before add() runs, because recordWhole
    // reads through it.
    const Forces *forces = nullptr;
    // Atomic, since parts may run on several threads and a row handed out twice must still be
    // counted correctly.
    std::vector<std::atomic<int>> calls;
    Forces seen;

    explicit WholeRecord(std::size_t count)
        : calls(count)
    {
        seen.x.assign(count, 0.0f);
        seen.y.assign(count, 0.0f);
        seen.z.assign(count, 0.0f);
    }
};

// Copies the forces as they stand at the moment of the call. If a block were reported before its
// last tile was added, the copy would differ from the final force and the comparison after the sum
// would fail.
void recordWhole(void *context, std::size_t first, std::size_t last)
{
    WholeRecord *r = static_cast<WholeRecord *>(context);
    for (std::size_t i = first; i < last; ++i) {
        r->calls[i].fetch_add(1);
        r->seen.x[i] = r->forces->x[i];
        r->seen.y[i] = r->forces->y[i];
        r->seen.z[i] = r->forces->z[i];
    }
}

TEST(PairRepulsion, WorkOnWholeBlocksSeesTheirFinalForcesOnceAndSkipsNonFiniteOnes)
{
    // 2,900 nodes: 12 blocks, the last one short; a coincident pair in block 2.
    Cloud cloud(2900);
    cloud.x[600] = cloud.x[601];
    cloud.y[600] = cloud.y[601];
    cloud.z[600] = cloud.z[601];
    const std::size_t rows = PairRepulsion::blockRows(cloud.count);
    for (unsigned threads : {1u, 3u, 8u}) {
        Layout::WorkerPool pool(threads);
        PairRepulsion pairs;
        Forces f;
        f.x.assign(cloud.x.size(), 0.5f);
        f.y.assign(cloud.x.size(), 0.0f);
        f.z.assign(cloud.x.size(), 0.0f);
        WholeRecord record(cloud.count);
        record.forces = &f;
        // Parts smaller than a block, and not dividing it.
        pairs.setWholeTask(&recordWhole, &record, 100);
        ASSERT_TRUE(pairs.add(pool, cloud.input(), f.x.data(), f.y.data(), f.z.data()));
        for (std::size_t i = 0; i < cloud.count; ++i) {
            // The whole block of node 600 is left out, including its rows whose own forces are
            // finite.
            const bool skipped = i / rows == 600 / rows;
            ASSERT_EQ(record.calls[i].load(), skipped ? 0 : 1) << threads << " threads, row " << i;
            if (skipped)
                continue;
            ASSERT_EQ(record.seen.x[i], f.x[i]) << threads << " threads, row " << i;
            ASSERT_EQ(record.seen.y[i], f.y[i]) << threads << " threads, row " << i;
            ASSERT_EQ(record.seen.z[i], f.z[i]) << threads << " threads, row " << i;
        }
    }
}

struct StopAfter
{
    std::atomic<int> calls{0};
    int limit = 0;
};

TEST(PairRepulsion, AStopEndsTheSumAndTheNextOneRunsWhole)
{
    const Cloud cloud(4000);
    Layout::WorkerPool pool(4);
    PairRepulsion pairs;
    Forces f;
    f.x.assign(cloud.x.size(), 0.5f);
    f.y.assign(cloud.x.size(), 0.0f);
    f.z.assign(cloud.x.size(), 0.0f);
    StopAfter stop;
    stop.limit = 50;
    // Without captures the lambda converts to a plain function pointer, so its state travels
    // through the context. The cast drops const to count the polls, which is allowed because stop
    // itself is not const. fetch_add returns the old value: polls 1 to 50 see 0 to 49 and go on,
    // and from the 51st on the answer is to stop.
    auto test = [](const void *context) {
        StopAfter *s = const_cast<StopAfter *>(static_cast<const StopAfter *>(context));
        return s->calls.fetch_add(1) >= s->limit;
    };
    // Relies on the sum polling more than 50 times; with a much smaller cloud it could finish
    // first and return true.
    EXPECT_FALSE(pairs.add(pool, cloud.input(), f.x.data(), f.y.data(), f.z.data(), test, &stop));
    const Forces whole = sumWith(1, cloud);
    // The stopped sum may have added some tiles already, so the arrays go back to their starting
    // values before the rerun. The same pairs and pool are used again to show that no state of the
    // stopped run leaks into the next.
    f.x.assign(cloud.x.size(), 0.5f);
    f.y.assign(cloud.x.size(), 0.0f);
    f.z.assign(cloud.x.size(), 0.0f);
    EXPECT_TRUE(pairs.add(pool, cloud.input(), f.x.data(), f.y.data(), f.z.data()));
    EXPECT_EQ(f.x, whole.x);
}

} // namespace
