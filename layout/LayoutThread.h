#pragma once

#include "layout/DriftMeter.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <vector>

namespace App {
class ConfigStore;
}

namespace Layout {

class FRAlgorithm;

// The thread on which the layout algorithm iterates, and the handle through which the GUI
// pauses, plays, wakes and tunes it. The algorithm is not owned; one algorithm serves the
// successive layout threads, one at a time.
//
// Pause handshake for changes the layout must not see half-done (meta nodes added or
// removed, settings applied): holdLayout() (no iteration runs then, nothing moves); make the
// change; playLayout() if it returned true. A layout that is not iterating yet is not safe
// to change unpaused: one in its start delay, or played a moment ago, begins an iteration
// at any time.
//
// Resting: with "Layout.Thread.RestThreshold" set, a layout whose largest node step has
// stayed at or below that length for "Layout.Thread.RestTime" milliseconds marks the graph
// converged and idles until something wakes it (a drag, play, new parameters, a new graph,
// the speed slider). With "Layout.Thread.RestDrift" set it also rests when, from one look
// to the next ("Layout.Thread.RestTime" apart, without a wake-up between), nine nodes in
// ten moved less than that fraction of the graph's radius: a large graph whose largest
// step never gets small still comes to rest once its picture hardly changes. Pacing: with
// "Layout.Thread.MaxIterationsPerSecond" set, iterations that take less than their share of a
// second wait out the rest of it.
class LayoutThread : public QThread
{
public:
    // Reads "Layout.Thread.StartSleepTime" (whole seconds; absent or not a number gives 0)
    // and the resting and pacing settings (reloadConfig) now, on the constructing thread.
    // Does not start the thread.
    explicit LayoutThread(Layout::FRAlgorithm *alg);
    // Stops the thread (stop()) if it still runs.
    ~LayoutThread() override;

    void pauseLayout();
    // Pauses the layout and waits until no iteration runs (or the thread has ended); returns
    // whether it was playing before. Does nothing and returns false on a thread that is
    // not running. GUI thread.
    bool holdLayout();
    // Resumes, also clearing convergence.
    void playLayout();
    // Restarts a converged layout unless it is paused.
    void wakeUpLayout();
    // Also wakes a resting layout: the steps change with the speed.
    void setAlpha(float alpha);
    // True while the loop iterates or idles converged; false once it has noticed a pause
    // (or has ended). Not QThread::isRunning: a paused layout thread still runs.
    bool isLayoutRunning() const;
    // True while the layout plays but rests (converged): no iteration runs until it is woken.
    bool isLayoutSettled() const;
    // Iterations this thread's loop has finished.
    unsigned long long getIterationCount() const
    {
        return iterations.load(std::memory_order_relaxed);
    }

    // Re-reads the resting and pacing settings; an absent or unusable threshold means never
    // resting, an absent or non-positive rate means no pacing. GUI thread; takes effect from
    // the next iteration.
    void reloadConfig();

    // Asks the loop to end (also from the start delay or an idle sleep), waits for the
    // thread and clears the request, so the algorithm can serve a new thread. Does nothing
    // on a thread that is not running (never started, or already ended).
    void stop();

    Layout::FRAlgorithm *getAlgorithm() const { return alg; }
    int getStartSleepTime() const { return startSleepTime; }

protected:
    // Sleeps the start delay, then runs the algorithm's loop until stop().
    void run() override;

private:
    using Clock = std::chrono::steady_clock;

    // Layout thread: paces the iterations and decides when the layout rests.
    void afterIteration();
    // Layout thread: takes a look at the drift once a rest time has passed since the last
    // one, and rests the layout when it drifted less than the setting; returns whether it
    // rested.
    bool restByDrift(Clock::time_point now);

    Layout::FRAlgorithm *alg;
    App::ConfigStore *config;
    int startSleepTime = 0;
    // Written by reloadConfig on the GUI thread, read by the layout thread.
    // Negative: never rest.
    std::atomic<float> restThreshold{-1.0f};
    std::atomic<int> restTimeMs{0};
    // Negative: drift never rests the layout.
    std::atomic<float> restDrift{-1.0f};
    // 0: iterations back to back.
    std::atomic<int> maxIterationsPerSecond{0};
    std::atomic<unsigned long long> iterations{0};

    // Layout thread only.
    Clock::time_point lastIterationEnd;
    bool quiet = false;
    Clock::time_point quietSince;
    unsigned long long quietWakeCount = 0;
    DriftMeter driftMeter;
    std::vector<osg::Vec3f> positions;
    Clock::time_point driftSince;
    unsigned long long driftWakeCount = 0;
    // Set as the last thing run() does. QThread::wait synchronises through Qt's own
    // primitives, which ThreadSanitizer cannot see; reading this after wait() gives it the
    // happens-before edge from everything the thread did.
    std::atomic<bool> runEnded{false};
};

} // namespace Layout
