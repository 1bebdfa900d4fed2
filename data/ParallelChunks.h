#pragma once

#include "app/UsableCpus.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace Data {

// Runs work(share) for every share in [0, shares), each on a thread of its own (share 0 on
// the calling thread), and returns when all are done. Shares for which no thread can be
// started (out of memory or threads) run on the calling thread. An exception thrown by any
// share is rethrown here once every share has ended; it never ends the process.
template <typename Work> void runShares(std::size_t shares, Work work)
{
    std::vector<std::exception_ptr> failures(shares);
    auto guarded = [&work, &failures](std::size_t share) {
        try {
            work(share);
        } catch (...) {
            failures[share] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    std::size_t started = 1;
    try {
        helpers.reserve(shares > 0 ? shares - 1 : 0);
        for (; started < shares; ++started)
            helpers.emplace_back(guarded, started);
    } catch (...) {
        // The shares from started on run below.
    }
    if (shares > 0)
        guarded(0);
    for (std::size_t share = started; share < shares; ++share)
        guarded(share);
    for (std::thread &helper : helpers)
        helper.join();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

// The number of threads worth using for count items of cheap work: at most maxThreads and
// the machine's cores, and 1 for small counts (starting a thread costs more than it saves).
inline std::size_t usefulThreads(std::size_t count, std::size_t maxThreads = 6)
{
    constexpr std::size_t MinPerThread = 4096;
    const std::size_t cores = App::usableCpuCount();
    return std::max<std::size_t>(1, std::min({cores, maxThreads, count / MinPerThread}));
}

// Runs work(begin, end) over [0, count) split into contiguous chunks, one per useful thread.
template <typename Work> void forEachChunk(std::size_t count, Work work)
{
    const std::size_t shares = usefulThreads(count);
    const std::size_t per = (count + shares - 1) / std::max<std::size_t>(1, shares);
    runShares(shares, [&](std::size_t share) {
        const std::size_t begin = std::min(count, share * per);
        work(begin, std::min(count, begin + per));
    });
}

// Runs work(item) for every item in [0, count) on threads threads, each item taken in turn by
// whichever thread is free (for items of uneven cost, or cores running at uneven speeds).
template <typename Work> void forEachTaken(std::size_t threads, std::size_t count, Work work)
{
    std::atomic<std::size_t> next{0};
    runShares(threads, [&](std::size_t) {
        for (;;) {
            const std::size_t item = next.fetch_add(1, std::memory_order_relaxed);
            if (item >= count)
                return;
            work(item);
        }
    });
}

} // namespace Data
