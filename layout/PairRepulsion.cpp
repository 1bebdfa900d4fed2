#include "layout/PairRepulsion.h"

#include "layout/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <time.h>

namespace Layout {

PairRepulsion::PairRepulsion() = default;
PairRepulsion::~PairRepulsion() = default;

std::size_t PairRepulsion::blockRows(std::size_t count)
{
    // Longer rows cost less per pair (the row's sums are added up once per tile row): on one
    // core 512 rows summed 20,000 nodes in 68-90 ms, 256 in 73-78, 128 in 88-97, 64 in 104-106;
    // with a tile's columns (positions and sums, 12 KB) still in the first-level cache. On 15
    // threads 512 was also the fastest at 20,000 and 100,000 nodes; at 5,000 (10 blocks) 256
    // was, which leaves more tiles for the threads to share.
    if (count >= 16384)
        return MaxBlockRows;
    if (count >= 2048)
        return 256;
    return 128;
}

std::size_t PairRepulsion::unitCount(std::size_t blockCount)
{
    return blockCount + blockCount * (blockCount - (blockCount > 0 ? 1 : 0)) / 2;
}

PairRepulsion::Tile PairRepulsion::tileOf(std::size_t blockCount, std::size_t unit)
{
    Tile t;
    if (unit < blockCount) {
        t.first = t.second = unit;
        return t;
    }
    // The circle schedule: with an even number m of players (a player with no block stands
    // in for the last when the count is odd), round r pairs r with m - 1 and, for
    // k = 1 .. m/2 - 1, r + k with r - k modulo m - 1. Every block meets every other once
    // and meets one per round; with an odd count, block r sits out round r.
    const bool odd = blockCount % 2 != 0;
    const std::size_t m = odd ? blockCount + 1 : blockCount;
    const std::size_t cycle = m - 1;
    const std::size_t perRound = m / 2 - (odd ? 1 : 0);
    const std::size_t pairUnit = unit - blockCount;
    const std::size_t r = pairUnit / perRound;
    const std::size_t k = pairUnit % perRound + (odd ? 1 : 0);
    std::size_t a, b;
    if (k == 0) {
        a = r;
        b = m - 1;
    } else {
        a = (r + k) % cycle;
        b = (r + cycle - k) % cycle;
    }
    t.first = std::min(a, b);
    t.second = std::max(a, b);
    // One tile with itself, then one per round except the round it sits out.
    auto before = [&](std::size_t block) {
        return std::uint32_t(1 + r - (odd && block < r ? 1 : 0));
    };
    t.firstBefore = before(t.first);
    t.secondBefore = before(t.second);
    return t;
}

bool PairRepulsion::add(WorkerPool &pool, const RepulsionKernel::Input &in, float *fx, float *fy,
                        float *fz, StopTest stop, const void *context)
{
    if (in.count == 0)
        return true;
    input = in;
    forceX = fx;
    forceY = fy;
    forceZ = fz;
    stopTest = stop;
    stopContext = context;
    gatePool = &pool;
    rows = blockRows(in.count);
    blocks = (in.count + rows - 1) / rows;
    units = unitCount(blocks);
    window = std::max<std::size_t>(64, 2 * blocks);
    if (progressSize < blocks) {
        progress = std::make_unique<std::atomic<std::uint32_t>[]>(blocks);
        locks = std::make_unique<std::mutex[]>(blocks);
        wholeBlocks = std::make_unique<std::atomic<std::uint32_t>[]>(blocks);
        progressSize = blocks;
    }
    partsPerBlock = wholeTask ? (rows + wholeNodes - 1) / std::max<std::size_t>(1, wholeNodes) : 0;
    if (stateSize < units) {
        state = std::make_unique<std::atomic<std::uint8_t>[]>(units);
        stateSize = units;
    }
    parked.assign(blocks * Slots, 0);
    nonFinite.assign(blocks, 0);
    slotSums.resize(blocks * Slots * 3 * rows);
    for (std::size_t b = 0; b < blocks; ++b) {
        progress[b].store(0, std::memory_order_relaxed);
        wholeBlocks[b].store(0, std::memory_order_relaxed);
    }
    wholeCount.store(0, std::memory_order_relaxed);
    nextPart.store(0, std::memory_order_relaxed);
    for (std::size_t u = 0; u < units; ++u)
        state[u].store(0, std::memory_order_relaxed);
    firstOpen.store(0, std::memory_order_relaxed);
    firstPending.store(0, std::memory_order_relaxed);
    finished.store(0, std::memory_order_relaxed);
    stopped.store(false, std::memory_order_relaxed);
    parkings.store(0, std::memory_order_relaxed);
    tileTime.store(0, std::memory_order_relaxed);
    tileCpuTime.store(0, std::memory_order_relaxed);
    copies.store(0, std::memory_order_relaxed);
    // One pool unit per thread; each takes tiles until all are done. The pool's hand-out
    // publishes all of the above to the workers.
    const bool whole = pool.run(pool.size(), &PairRepulsion::task, this);
    return whole && !stopped.load(std::memory_order_relaxed);
}

bool PairRepulsion::task(void *context, std::size_t)
{
    return static_cast<PairRepulsion *>(context)->work();
}

bool PairRepulsion::isReady(const Tile &t) const
{
    // The tile's sums will find their slot free on both blocks.
    return progress[t.first].load(std::memory_order_acquire) + Slots > t.firstBefore
           && progress[t.second].load(std::memory_order_acquire) + Slots > t.secondBefore;
}

std::size_t PairRepulsion::memoryBytes() const
{
    return slotSums.capacity() * sizeof(float) + parked.capacity() * sizeof(std::uint32_t)
           + nonFinite.capacity() + progressSize * sizeof(std::atomic<std::uint32_t>)
           + stateSize * sizeof(std::atomic<std::uint8_t>)
           + progressSize * (sizeof(std::mutex) + sizeof(std::atomic<std::uint32_t>));
}

namespace {

// The shortest wait before a copy: below it, threads would copy tiles whose holders are
// merely a little slower.
constexpr std::chrono::microseconds minimumWait{20};

long long threadCpuNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Moves first past the units that have the given state bit.
void skipUnits(std::atomic<std::size_t> &first, const std::atomic<std::uint8_t> *state,
               std::size_t units, std::uint8_t bit, std::size_t &at)
{
    at = first.load(std::memory_order_acquire);
    while (at < units && (state[at].load(std::memory_order_acquire) & bit) != 0) {
        if (first.compare_exchange_weak(at, at + 1, std::memory_order_acq_rel))
            ++at;
    }
}

} // namespace

bool PairRepulsion::claim(std::size_t &unit, Tile &tile)
{
    std::size_t open = 0;
    skipUnits(firstOpen, state.get(), units, Claimed, open);
    const std::size_t end = std::min(units, open + window);
    for (std::size_t u = open; u < end; ++u) {
        if (state[u].load(std::memory_order_relaxed) != 0)
            continue;
        const Tile t = tileOf(blocks, u);
        if (!isReady(t) || (state[u].fetch_or(Claimed, std::memory_order_acq_rel) & Claimed) != 0)
            continue;
        unit = u;
        tile = t;
        return true;
    }
    return false;
}

bool PairRepulsion::claimCopy(std::size_t &unit, Tile &tile)
{
    std::size_t pending = 0;
    skipUnits(firstPending, state.get(), units, Done, pending);
    const std::size_t end = std::min(units, pending + window);
    for (std::size_t u = pending; u < end; ++u) {
        // A claimed tile was ready when it was taken, so a copy can start at once.
        std::uint8_t expected = Claimed;
        if (state[u].compare_exchange_strong(expected, Claimed | Copied,
                                             std::memory_order_acq_rel)) {
            unit = u;
            tile = tileOf(blocks, u);
            return true;
        }
    }
    return false;
}

bool PairRepulsion::work()
{
    using Clock = std::chrono::steady_clock;
    unsigned idle = 0;
    bool gatePassed = false;
    Clock::time_point idleSince;
    // How long to wait before copying a held tile: twice what this thread's last tile took
    // (a holder still busy after that has most likely been put aside), at most patience.
    Clock::duration wait = patience;
    // The time this thread spent in tiles, and the copies it made, for the sum's figures.
    Clock::duration busy{0};
    long long busyCpu = 0;
    std::size_t copied = 0;
    auto leave = [&](bool whole) {
        tileTime.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(busy).count(),
                           std::memory_order_relaxed);
        tileCpuTime.fetch_add(busyCpu, std::memory_order_relaxed);
        copies.fetch_add(copied, std::memory_order_relaxed);
        return whole;
    };
    for (;;) {
        if (finished.load(std::memory_order_acquire) >= units) {
            // Every tile's sums are in: what is left is the whole blocks' work.
            while (wholeTask && !stopped.load(std::memory_order_relaxed) && runWholePart()) {
            }
            return leave(true);
        }
        if (stopped.load(std::memory_order_relaxed))
            return leave(false);
        if (stopTest && stopTest(stopContext)) {
            stopped.store(true, std::memory_order_relaxed);
            return leave(false);
        }
        // Between tiles, as the pool does between units: while the view prepares a frame
        // (if the pool is set to wait for it); once past it, a thread takes a tile before it
        // asks again. A thread that waited is no judge of how long the holders of the other
        // tiles took.
        if (!gatePassed && gatePool->waitAtGate()) {
            gatePassed = true;
            idle = 0;
            continue;
        }
        std::size_t unit = 0;
        Tile t;
        bool taken = claim(unit, t);
        if (!taken && wholeTask && runWholePart()) {
            idle = 0;
            continue;
        }
        if (!taken && idle > 0 && Clock::now() - idleSince >= wait) {
            taken = claimCopy(unit, t);
            copied += taken ? 1 : 0;
        }
        if (!taken) {
            // Every tile taken: the threads holding them finish them (a copy would only help
            // if one of them were put aside, and would keep the others spinning until then),
            // unless their blocks' work is still to come.
            if (!wholeTask && firstOpen.load(std::memory_order_acquire) >= units)
                return leave(true);
            // Every open tile waits for one that another thread is running.
            if (idle++ == 0)
                idleSince = Clock::now();
            if (idle >= 64)
                std::this_thread::yield();
            else
                __builtin_ia32_pause();
            continue;
        }
        idle = 0;
        gatePassed = false;
        const Clock::time_point start = Clock::now();
        const long long startCpu = measureTileCpu ? threadCpuNanoseconds() : 0;
        runTile(unit, t);
        if (measureTileCpu)
            busyCpu += threadCpuNanoseconds() - startCpu;
        const Clock::duration took = Clock::now() - start;
        busy += took;
        wait =
            std::min<Clock::duration>(patience, std::max<Clock::duration>(2 * took, minimumWait));
    }
}

bool PairRepulsion::runWholePart()
{
    std::size_t part = nextPart.load(std::memory_order_acquire);
    for (;;) {
        const std::size_t entry = part / partsPerBlock;
        if (entry >= wholeCount.load(std::memory_order_acquire))
            return false;
        // Counted but not yet written: the block's last hand-on is about to.
        const std::uint32_t block = wholeBlocks[entry].load(std::memory_order_acquire);
        if (block == 0)
            return false;
        if (!nextPart.compare_exchange_weak(part, part + 1, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            continue;
        const std::size_t blockFirst = std::size_t(block - 1) * rows;
        const std::size_t blockLast = std::min(input.count, blockFirst + rows);
        const std::size_t first = blockFirst + part % partsPerBlock * wholeNodes;
        if (first < blockLast)
            wholeTask(wholeContext, first, std::min(blockLast, first + wholeNodes));
        return true;
    }
}

void PairRepulsion::runTile(std::size_t unit, const Tile &t)
{
    // The tile sums into buffers of its own, aligned to cache lines, and adds them to the
    // nodes' forces once at its end: summing into the force arrays themselves, every row
    // passed over the cache lines that a block shares with its neighbours, which other
    // threads' tiles were writing at the same time (that cost more than the tile).
    alignas(64) float local[6][MaxBlockRows];
    const std::size_t i0 = t.first * rows;
    const std::size_t j0 = t.second * rows;
    const std::size_t i1 = std::min(input.count, i0 + rows);
    const std::size_t j1 = std::min(input.count, j0 + rows);
    for (auto &v : local)
        std::fill(v, v + rows, 0.0f);
    const RepulsionKernel::Forces rowSums{local[0], local[1], local[2]};
    const RepulsionKernel::Forces columnSums =
        t.first == t.second ? rowSums : RepulsionKernel::Forces{local[3], local[4], local[5]};
    RepulsionKernel::addTile(input, i0, i1, j0, j1, rowSums, columnSums);
    if (unit == delayedUnit) {
        const auto until = std::chrono::steady_clock::now() + handOnDelay;
        while (parkings.load(std::memory_order_relaxed) == 0
               && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Only one copy of a tile is handed on.
    if ((state[unit].fetch_or(Done, std::memory_order_acq_rel) & Done) != 0)
        return;
    handOn(t.first, t.firstBefore, rowSums);
    if (t.second != t.first)
        handOn(t.second, t.secondBefore, columnSums);
    finished.fetch_add(1, std::memory_order_acq_rel);
}

void PairRepulsion::handOn(std::size_t block, std::uint32_t before,
                           const RepulsionKernel::Forces &sums)
{
    const std::size_t first = block * rows;
    const std::size_t count = std::min(input.count, first + rows) - first;
    std::lock_guard<std::mutex> lock(locks[block]);
    std::uint32_t taken = progress[block].load(std::memory_order_relaxed);
    if (before != taken) {
        // An earlier tile on this block is still running: its slot was freed before this
        // tile could start (isReady).
        const std::size_t slot = block * Slots + before % Slots;
        float *parkedSums = slotSums.data() + slot * 3 * rows;
        std::copy(sums.x, sums.x + count, parkedSums);
        std::copy(sums.y, sums.y + count, parkedSums + rows);
        std::copy(sums.z, sums.z + count, parkedSums + 2 * rows);
        parked[slot] = before + 1;
        parkings.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    addToBlock(block, sums.x, sums.y, sums.z);
    ++taken;
    for (;;) {
        const std::size_t slot = block * Slots + taken % Slots;
        if (parked[slot] != taken + 1)
            break;
        const float *parkedSums = slotSums.data() + slot * 3 * rows;
        addToBlock(block, parkedSums, parkedSums + rows, parkedSums + 2 * rows);
        parked[slot] = 0;
        ++taken;
    }
    if (taken == blocks) {
        // The block's forces are whole: a coincident pair left them non-finite.
        for (std::size_t i = first; i < first + count && !nonFinite[block]; ++i)
            nonFinite[block] =
                !std::isfinite(forceX[i]) || !std::isfinite(forceY[i]) || !std::isfinite(forceZ[i]);
    }
    progress[block].store(taken, std::memory_order_release);
    if (taken == blocks && wholeTask && !nonFinite[block]) {
        // Its forces are whole: its work can start.
        const std::size_t at = wholeCount.fetch_add(1, std::memory_order_acq_rel);
        wholeBlocks[at].store(std::uint32_t(block + 1), std::memory_order_release);
    }
}

void PairRepulsion::addToBlock(std::size_t block, const float *sx, const float *sy, const float *sz)
{
    const std::size_t first = block * rows;
    const std::size_t last = std::min(input.count, first + rows);
    for (std::size_t i = first; i < last; ++i) {
        forceX[i] += sx[i - first];
        forceY[i] += sy[i - first];
        forceZ[i] += sz[i - first];
    }
}

} // namespace Layout
