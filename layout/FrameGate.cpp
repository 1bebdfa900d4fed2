#include "layout/FrameGate.h"

#include <algorithm>
#include <chrono>

namespace Layout {

FrameGate &FrameGate::getInstance()
{
    // Lives until exit; nothing waits on it by then (the layout threads are joined first).
    static FrameGate instance;
    return instance;
}

void FrameGate::close()
{
    if (closedCount.fetch_add(1, std::memory_order_seq_cst) == 0)
        closings.fetch_add(1, std::memory_order_relaxed);
}

void FrameGate::open()
{
    // Sequentially consistent with the waiter's count and test: either this sees the
    // waiter counted, or the waiter sees the gate open.
    if (closedCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    if (waiting.load(std::memory_order_seq_cst) > 0)
        wakeWaiters();
}

bool FrameGate::waitWhileClosed(Release release, const void *context, double share)
{
    using Clock = std::chrono::steady_clock;
    // When this thread last came out of a wait (never: it may wait the longest).
    thread_local Clock::time_point runningSince = Clock::time_point::min();
    if (closedCount.load(std::memory_order_acquire) <= 0)
        return false;
    const Clock::time_point now = Clock::now();
    const auto longest = std::chrono::milliseconds(MaxWaitMs);
    Clock::duration allowed = longest;
    if (share < 1.0) {
        const Clock::duration ran =
            runningSince == Clock::time_point::min() ? longest : now - runningSince;
        const double factor = share > 0.0 ? share / (1.0 - share) : 0.0;
        allowed = std::min<Clock::duration>(
            longest, std::chrono::duration_cast<Clock::duration>(ran * factor));
    }
    waiting.fetch_add(1, std::memory_order_seq_cst);
    bool slept = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Survives spurious wake-ups and an opening that came before the wait.
        auto done = [&] {
            if (closedCount.load(std::memory_order_seq_cst) <= 0)
                return true;
            if (release && release(context))
                return true;
            return false;
        };
        if (!done()) {
            slept = true;
            if (share < 1.0)
                opened.wait_until(lock, now + allowed, done);
            else
                opened.wait(lock, done);
        }
    }
    waiting.fetch_sub(1, std::memory_order_seq_cst);
    if (slept) {
        waits.fetch_add(1, std::memory_order_relaxed);
        runningSince = Clock::now();
    }
    return slept;
}

void FrameGate::wakeWaiters()
{
    {
        // Under the lock: a waiter between its test and its sleep cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex);
    }
    opened.notify_all();
}

} // namespace Layout
