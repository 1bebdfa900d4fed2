#pragma once

#include <atomic>
#include <chrono>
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
//
// The layout as a whole keeps a share of the time: when the view closes the gate, the gate
// decides once for every waiter whether this closing holds them (they sit it out together)
// or lets them run through it (they take their units as if it were open). It holds a closing
// while the time it held in the last fraction of a second (weighted, the recent the more) is
// at most the waiters' share of it, so with frames back to back the layout runs through
// whole frames now and then, all its threads at once, instead of each thread waking for a
// unit in every frame.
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
    // Whether the gate is closed and holds its waiters (the closing was not one to run through).
    bool isClosed() const { return holding.load(std::memory_order_acquire); }

    // Returns at once while the gate is open or lets its waiters through; otherwise sleeps
    // until it opens or release(context) becomes true (checked whenever the gate wakes its
    // waiters). A null release never ends the wait early. Returns whether it slept.
    //
    // share (above 0, below 1) is the share of the time the gate may hold its waiters, so
    // that frames back to back cannot stop them: at 0.75 it holds them for three quarters of
    // the time at most, and lets them through the rest; and no single wait lasts longer than
    // MaxWaitMs. 1 or more: every closing holds them, for as long as it lasts. The gate
    // decides its next closings by the share its waiters last asked for.
    bool waitWhileClosed(Release release, const void *context, double share = 1.0);

    // The longest single wait of a bounded waiter (a frame taking longer shares the rest).
    static constexpr int MaxWaitMs = 200;
    // How far back the gate weighs the time it held (the weight falls by e each period).
    static constexpr double HeldWindowSeconds = 0.2;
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
    using Clock = std::chrono::steady_clock;
    // Brings the weighted times up to now (under accountMutex).
    void account(Clock::time_point now);

    std::atomic<int> closedCount{0};
    // Closed, and this closing holds the waiters.
    std::atomic<bool> holding{false};
    // The share the waiters last asked for.
    std::atomic<double> shareAsked{1.0};
    std::mutex accountMutex;
    Clock::time_point accountedUntil{};
    bool accountStarted = false;
    bool heldSinceAccounted = false;
    // Time held, and all time, each weighted by how recent it is.
    double heldWeighted = 0.0;
    double allWeighted = 0.0;
    // Threads inside waitWhileClosed: opening takes the lock and wakes only when there are.
    std::atomic<int> waiting{0};
    std::atomic<std::uint64_t> closings{0};
    std::atomic<std::uint64_t> waits{0};
    std::mutex mutex;
    std::condition_variable opened;
};

} // namespace Layout
