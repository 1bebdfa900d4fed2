#include "layout/FrameGate.h"

#include <cmath>

namespace Layout {

FrameGate &FrameGate::getInstance()
{
    // Lives until exit; nothing waits on it by then (the layout threads are joined first).
    static FrameGate instance;
    return instance;
}

void FrameGate::account(Clock::time_point now)
{
    if (!accountStarted) {
        accountStarted = true;
        accountedUntil = now;
        return;
    }
    const double seconds = std::chrono::duration<double>(now - accountedUntil).count();
    accountedUntil = now;
    if (seconds <= 0.0)
        return;
    // Each moment weighs exp(-age / window): the span just gone adds its weighted length.
    const double decay = std::exp(-seconds / HeldWindowSeconds);
    const double added = (1.0 - decay) * HeldWindowSeconds;
    heldWeighted = heldWeighted * decay + (heldSinceAccounted ? added : 0.0);
    allWeighted = allWeighted * decay + added;
}

void FrameGate::close()
{
    if (closedCount.fetch_add(1, std::memory_order_seq_cst) != 0)
        return;
    closings.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(accountMutex);
    account(Clock::now());
    const double share = shareAsked.load(std::memory_order_relaxed);
    const bool hold = share >= 1.0 || heldWeighted <= share * allWeighted;
    heldSinceAccounted = hold;
    holding.store(hold, std::memory_order_seq_cst);
}

void FrameGate::open()
{
    if (closedCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    {
        std::lock_guard<std::mutex> lock(accountMutex);
        account(Clock::now());
        heldSinceAccounted = false;
        // Sequentially consistent with the waiter's count and test: either this sees the
        // waiter counted, or the waiter sees the gate open.
        holding.store(false, std::memory_order_seq_cst);
    }
    if (waiting.load(std::memory_order_seq_cst) > 0)
        wakeWaiters();
}

bool FrameGate::waitWhileClosed(Release release, const void *context, double share)
{
    if (share != shareAsked.load(std::memory_order_relaxed))
        shareAsked.store(share, std::memory_order_relaxed);
    if (!holding.load(std::memory_order_acquire))
        return false;
    waiting.fetch_add(1, std::memory_order_seq_cst);
    bool slept = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Survives spurious wake-ups and an opening that came before the wait.
        auto done = [&] {
            if (!holding.load(std::memory_order_seq_cst))
                return true;
            if (release && release(context))
                return true;
            return false;
        };
        if (!done()) {
            slept = true;
            if (share < 1.0)
                opened.wait_for(lock, std::chrono::milliseconds(MaxWaitMs), done);
            else
                opened.wait(lock, done);
        }
    }
    waiting.fetch_sub(1, std::memory_order_seq_cst);
    if (slept)
        waits.fetch_add(1, std::memory_order_relaxed);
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
