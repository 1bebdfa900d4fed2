#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Layout {

// Tells the layout's threads when the view is preparing a frame (its scene update and cull),
// so that they leave it every core meanwhile: the view closes the gate for the length of
// that work, and a layout thread that finds it closed between two of its work units sleeps
// until it opens again (one wake-up per opening, not per pass of the frame). Waiting only
// delays the layout; what it computes stays the same.
//
// A waiter also goes on when its own release condition holds (the layout was paused or
// asked to stop): a thread that waits for the layout never waits for the gate.
//
// Closing nests (a count), so nested frame work keeps the gate closed until the outermost
// part ends. Any thread may close and open it; the view does so on the GUI thread.
class FrameGate
{
public:
    // Returns true when the waiter must not wait any longer.
    using Release = bool (*)(const void *context);

    // The process-wide gate the view and the layout share.
    static FrameGate &getInstance();

    FrameGate() = default;
    FrameGate(const FrameGate &) = delete;
    FrameGate &operator=(const FrameGate &) = delete;

    void close();
    // Opens the gate once every close has been matched, and then wakes the waiters.
    void open();
    bool isClosed() const { return closedCount.load(std::memory_order_acquire) > 0; }

    // Returns at once while the gate is open; otherwise sleeps until it opens or
    // release(context) becomes true (checked whenever the gate wakes its waiters). A null
    // release never ends the wait early. Returns whether it slept.
    //
    // share (above 0, below 1) bounds the waiting: a thread waits at most share / (1 - share)
    // times as long as it ran since its last wait ended, and never longer than MaxWait, so
    // that frames back to back cannot stop it; at share 0.75 it waits at most three times
    // as long as it ran, and keeps a quarter of the time. 1 or more: no bound.
    bool waitWhileClosed(Release release, const void *context, double share = 1.0);

    // The longest single wait of a bounded waiter (a frame taking longer shares the rest).
    static constexpr int MaxWaitMs = 200;
    // Wakes every waiter so that it checks its release condition again (call it after making
    // one true, e.g. after pausing the layout).
    void wakeWaiters();

    // Closings so far (each frame once); for tests and measurements.
    std::uint64_t getClosings() const { return closings.load(std::memory_order_relaxed); }
    // Threads waiting now; for tests.
    int getWaiting() const { return waiting.load(std::memory_order_acquire); }
    // Waits that slept so far; for tests and measurements.
    std::uint64_t getWaits() const { return waits.load(std::memory_order_relaxed); }

    // Keeps the gate closed for its own lifetime.
    class Closed
    {
    public:
        explicit Closed(FrameGate &frameGate = FrameGate::getInstance())
            : gate(frameGate)
        {
            gate.close();
        }
        ~Closed() { gate.open(); }
        Closed(const Closed &) = delete;
        Closed &operator=(const Closed &) = delete;

    private:
        FrameGate &gate;
    };

private:
    std::atomic<int> closedCount{0};
    // Threads inside waitWhileClosed: opening takes the lock and wakes only when there are.
    std::atomic<int> waiting{0};
    std::atomic<std::uint64_t> closings{0};
    std::atomic<std::uint64_t> waits{0};
    std::mutex mutex;
    std::condition_variable opened;
};

} // namespace Layout
