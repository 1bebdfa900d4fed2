#pragma once

#include "layout/RepulsionKernel.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Layout {

class WorkerPool;

// The exact all-pairs repulsion with each unordered pair evaluated once: the push on j from
// i is the push on i from j negated. The nodes fall into blocks whose size depends only on
// the node count; a tile is a pair of blocks, or a block with itself. Each tile sums into
// buffers of its own; what it gives a block is added to that block's forces in a fixed
// order (the tiles run in rounds of a circle schedule in which no two tiles share a block,
// and a block takes its tiles' sums round by round), so every node's force is summed in the
// same order whatever the number of threads, without atomics on the forces. The tiles
// themselves need not wait for each other: a tile that finishes before an earlier one on
// its block parks its sums in one of the block's few slots, and whoever hands on the
// missing one adds the parked ones after it. A tile may start once its sums would find a
// free slot on both its blocks. A tile that a thread the system has put aside (a busy
// machine, or workers of lower priority) holds for long is computed again by a waiting
// thread, and the copy handed on first counts (both give the same sums).
class PairRepulsion
{
public:
    // Returns true to abandon the sum.
    using StopTest = bool (*)(const void *context);

    PairRepulsion();
    ~PairRepulsion();

    PairRepulsion(const PairRepulsion &) = delete;
    PairRepulsion &operator=(const PairRepulsion &) = delete;

    // Adds the repulsion of every pair of the nodes [0, in.count) to fx, fy, fz. The position
    // and force arrays hold whole multiples of 8 past the count. Returns false when stop
    // said so between two tiles (the forces are then partial).
    bool add(WorkerPool &pool, const RepulsionKernel::Input &in, float *fx, float *fy, float *fz,
             StopTest stop = nullptr, const void *stopContext = nullptr);

    // Work on a block's nodes once their forces are whole, run during the sum by threads that
    // find no tile to take: task(context, first, last) for parts of at most the given nodes of
    // each block whose forces all came out finite (a block holding a non-finite one is left
    // to the caller). Each part runs once, after every tile's sums are in its forces; add()
    // returns when every part has run (unless the sum was abandoned). No task: null.
    using WholeTask = void (*)(void *context, std::size_t first, std::size_t last);
    void setWholeTask(WholeTask part, void *context, std::size_t nodes)
    {
        wholeTask = part;
        wholeContext = context;
        wholeNodes = nodes;
    }

    // The longest a thread with no tile to take waits before it computes again a tile that
    // another thread holds (by default 500 us; a tile takes tens to hundreds). A thread waits
    // twice as long as its own last tile took, if that is shorter (and at least 20 us).
    void setPatience(std::chrono::microseconds value) { patience = value; }
    // For tests: the thread that computed the given unit waits before handing its sums on
    // until another tile has parked its sums (at most the given time).
    void setHandOnDelay(std::size_t unit, std::chrono::microseconds delay)
    {
        delayedUnit = unit;
        handOnDelay = delay;
    }
    // Hand-ons of the last sum that found an earlier tile of their block still running and
    // parked their sums.
    std::size_t parkedCount() const { return parkings.load(std::memory_order_relaxed); }
    // Seconds all threads together spent computing tiles in the last sum (copies included),
    // and the copies made: beside the wall time, how much of the threads' time went into
    // the tiles and how much into waiting.
    double tileSeconds() const { return 1e-9 * double(tileTime.load(std::memory_order_relaxed)); }
    // For benchmarks: also measure the processor time of the tiles (a system call per tile),
    // which leaves out the time the system ran something else in their place.
    void setMeasureTileCpu(bool value) { measureTileCpu = value; }
    double tileCpuSeconds() const
    {
        return 1e-9 * double(tileCpuTime.load(std::memory_order_relaxed));
    }
    std::size_t copyCount() const { return copies.load(std::memory_order_relaxed); }

    // Nodes per block for the given node count: enough blocks for the threads to share.
    static std::size_t blockRows(std::size_t count);
    static constexpr std::size_t MaxBlockRows = 512;
    // Tiles' sums a block can hold before it has taken the earlier ones: how far a block's
    // later tiles may run ahead of one that is slow to finish.
    static constexpr std::size_t Slots = 4;

    // After a whole sum: the blocks (of blockRows(count) nodes) holding a node whose force
    // came out non-finite.
    bool hasNonFinite(std::size_t block) const { return nonFinite[block] != 0; }
    // Bytes held by the blocks' slots and the schedule's state.
    std::size_t memoryBytes() const;

    // The tile of a work unit: the first block's rows against the second block's columns, and
    // for each block the number of tiles on it that come before this one.
    struct Tile
    {
        std::size_t first = 0;
        std::size_t second = 0;
        std::uint32_t firstBefore = 0;
        std::uint32_t secondBefore = 0;
    };
    // Units 0 .. blocks - 1 are the blocks with themselves, then the rounds of pairs of blocks.
    static std::size_t unitCount(std::size_t blocks);
    static Tile tileOf(std::size_t blocks, std::size_t unit);

private:
    static bool task(void *context, std::size_t unit);
    // Takes and runs tiles until every tile is taken; false if the sum was abandoned.
    bool work();
    // Takes a tile whose blocks are free among the first open ones; false if none is.
    bool claim(std::size_t &unit, Tile &tile);
    // Takes a second copy of the first tile another thread is still running; false if none.
    bool claimCopy(std::size_t &unit, Tile &tile);
    bool isReady(const Tile &tile) const;
    // Sums the tile into buffers of its own and hands them on, unless another thread's copy
    // of the same tile was handed on first.
    void runTile(std::size_t unit, const Tile &tile);
    // Gives the block the sums of its tile number before: adds them to its forces if every
    // earlier tile's are in, else parks them; then adds the parked ones that follow.
    void handOn(std::size_t block, std::uint32_t before, const RepulsionKernel::Forces &sums);
    void addToBlock(std::size_t block, const float *sx, const float *sy, const float *sz);
    // Runs the next part of a whole block's work, if one is ready; false if none is.
    bool runWholePart();

    // Bits of a unit's state.
    static constexpr std::uint8_t Claimed = 1;
    static constexpr std::uint8_t Copied = 2;
    static constexpr std::uint8_t Done = 4;

    RepulsionKernel::Input input;
    float *forceX = nullptr;
    float *forceY = nullptr;
    float *forceZ = nullptr;
    StopTest stopTest = nullptr;
    const void *stopContext = nullptr;
    // The pool of the sum running; its frame gate holds the threads between tiles.
    const WorkerPool *gatePool = nullptr;
    std::size_t rows = 0;
    std::size_t blocks = 0;
    std::size_t units = 0;
    // Open units looked at from the first one on: a few rounds, so that a thread the system
    // has put aside with a tile in hand holds up only the tiles that need its blocks.
    std::size_t window = 0;
    std::chrono::microseconds patience{500};
    std::size_t delayedUnit = ~std::size_t(0);
    std::chrono::microseconds handOnDelay{0};
    std::atomic<std::size_t> parkings{0};
    std::atomic<long long> tileTime{0};
    bool measureTileCpu = false;
    std::atomic<long long> tileCpuTime{0};
    std::atomic<std::size_t> copies{0};
    // Per block: the tiles whose sums its forces hold in this sum. Reset before each run,
    // bumped under the block's lock (release) and read by threads looking for a tile
    // (acquire).
    std::unique_ptr<std::atomic<std::uint32_t>[]> progress;
    std::size_t progressSize = 0;
    // Per block (progressSize of them): the lock under which its forces, slots and flag
    // change.
    std::unique_ptr<std::mutex[]> locks;
    // Per block and slot: 1 + the tile number whose sums it holds, 0 when free; and per
    // block, whether a force came out non-finite. Guarded by the block's lock.
    std::vector<std::uint32_t> parked;
    std::vector<char> nonFinite;
    // Per block and slot, three rows of sums (x, y, z) of blockRows floats each.
    std::vector<float> slotSums;
    // Per unit: Claimed, Copied and Done bits. Every unit before firstOpen is claimed, every
    // one before firstPending done.
    std::unique_ptr<std::atomic<std::uint8_t>[]> state;
    std::size_t stateSize = 0;
    std::atomic<std::size_t> firstOpen{0};
    std::atomic<std::size_t> firstPending{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> stopped{false};
    WholeTask wholeTask = nullptr;
    void *wholeContext = nullptr;
    std::size_t wholeNodes = 0;
    std::size_t partsPerBlock = 0;
    // The blocks whose forces came out whole and finite, 1 + block in the order they did
    // (0: not yet written); wholeCount of them so far. Parts are taken in that order, part p
    // being part p % partsPerBlock of the p / partsPerBlock-th block there.
    std::unique_ptr<std::atomic<std::uint32_t>[]> wholeBlocks;
    std::atomic<std::size_t> wholeCount{0};
    std::atomic<std::size_t> nextPart{0};
};

} // namespace Layout
