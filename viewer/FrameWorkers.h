#pragma once

#include "layout/WorkerPool.h"

#include <cstddef>
#include <memory>

namespace Vwr {

// Shares the frame loop's per-node and per-edge passes out over every core. A large graph's
// frame is bound by memory latency (nodes, edges and transforms lie scattered in memory):
// several cores waiting for their own misses at once cut a pass by about the number of
// cores. Small item counts run on the calling thread, where waking the workers would cost
// more than it saves. The workers serve the GUI thread: the scene graph is the GUI thread's,
// and the workers only ever touch what the calling pass hands them for the length of one
// run. Another thread (one preparing the scene objects of a graph not yet shown) runs its
// ranges itself, one after the other, so that it never shares the pool with a frame.
class FrameWorkers
{
public:
    // Items handed out at a time: enough to hide the cost of handing out, few enough that
    // the ranges outnumber the cores.
    static constexpr std::size_t RangeSize = 2048;

    // The process-wide pool, one thread per core, made on first use.
    static FrameWorkers &getInstance();

    // The number of ranges forRanges cuts count items into (the size of a per-range array
    // for results the caller merges afterwards): 1 below the parallel threshold.
    std::size_t rangesFor(std::size_t count) const;

    // Calls body(range, begin, end) for the ranges of [0, count) on the workers and the
    // calling thread and returns when all are done; everything they wrote is then visible
    // to the caller. Ranges run in any order, each exactly once.
    template <typename Body> void forRanges(std::size_t count, Body &&body)
    {
        const std::size_t ranges = rangesFor(count);
        if (ranges == 0)
            return;
        if (ranges == 1) {
            body(std::size_t(0), std::size_t(0), count);
            return;
        }
        const std::size_t size = (count + ranges - 1) / ranges;
        if (!onServedThread()) {
            for (std::size_t range = 0; range < ranges; ++range) {
                const std::size_t begin = range * size;
                const std::size_t end = std::min(count, begin + size);
                if (begin < end)
                    body(range, begin, end);
            }
            return;
        }
        struct Context
        {
            Body *body;
            std::size_t count;
            std::size_t size;
        } context{&body, count, size};
        pool->run(
            ranges,
            [](void *c, std::size_t range) {
                auto *ctx = static_cast<Context *>(c);
                const std::size_t begin = range * ctx->size;
                const std::size_t end = std::min(ctx->count, begin + ctx->size);
                if (begin < end)
                    (*ctx->body)(range, begin, end);
                return true;
            },
            &context);
    }

    // Threads taking part in a run, the caller included.
    unsigned threads() const { return pool->size(); }

    // Counts below this run on the calling thread in one range (tests set 0 to send even
    // tiny graphs through the workers). Default: twice RangeSize.
    static void setParallelFrom(std::size_t items);
    static std::size_t getParallelFrom();

private:
    FrameWorkers();
    // Whether the calling thread is the one the workers serve: the application's thread, or
    // any thread when there is no application.
    static bool onServedThread();

    std::unique_ptr<Layout::WorkerPool> pool;
};

} // namespace Vwr
