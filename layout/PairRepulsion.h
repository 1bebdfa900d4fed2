#pragma once

#include "layout/RepulsionKernel.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Layout {

class WorkerPool;

// The exact all-pairs repulsion with each unordered pair evaluated once: the push on j from
// i is the push on i from j negated. The nodes fall into blocks whose size depends only on
// the node count; a tile is a pair of blocks, or a block with itself. Each tile adds to the
// forces of both its blocks without atomics: the tiles run in rounds (a circle schedule) in
// which no two tiles share a block, and a tile starts only after the tiles of the earlier
// rounds that touch its blocks. So every node's force is summed in the same order whatever
// the number of threads. The threads never wait for a whole round: each takes the first tile
// whose blocks are free. A tile that a thread the system has put aside (a busy machine, or
// workers of lower priority) holds for long is computed again by a waiting thread, and the
// copy handed on first counts (both give the same sums).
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

    // The longest a thread with no tile to take waits before it computes again a tile that
    // another thread holds (by default 500 us; a tile takes tens to hundreds). A thread waits
    // twice as long as its own last tile took, if that is shorter (and at least 20 us).
    void setPatience(std::chrono::microseconds value) { patience = value; }

    // Nodes per block for the given node count: enough blocks for the threads to share.
    static std::size_t blockRows(std::size_t count);
    static constexpr std::size_t MaxBlockRows = 512;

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
    std::size_t rows = 0;
    std::size_t blocks = 0;
    std::size_t units = 0;
    // Open units looked at from the first one on: a few rounds, so that a thread the system
    // has put aside with a tile in hand holds up only the tiles that need its blocks.
    std::size_t window = 0;
    std::chrono::microseconds patience{500};
    // Per block: the tiles on it done in this sum. Reset before each run, read and bumped by
    // the workers (release after a tile, acquire before the next on the same block).
    std::unique_ptr<std::atomic<std::uint32_t>[]> progress;
    std::size_t progressSize = 0;
    // Per unit: Claimed, Copied and Done bits. Every unit before firstOpen is claimed, every
    // one before firstPending done.
    std::unique_ptr<std::atomic<std::uint8_t>[]> state;
    std::size_t stateSize = 0;
    std::atomic<std::size_t> firstOpen{0};
    std::atomic<std::size_t> firstPending{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> stopped{false};
};

} // namespace Layout
