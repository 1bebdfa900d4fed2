#pragma once

#include <QThread>

#include <atomic>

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
// removed, settings applied): remember isLayoutRunning(); if it was true, pauseLayout() and
// wait until isLayoutRunning() turns false (no iteration runs then, nothing moves); make the
// change; playLayout() if it was running.
class LayoutThread : public QThread
{
public:
    // Reads "Layout.Thread.StartSleepTime" (whole seconds; absent or not a number gives 0)
    // now, on the constructing thread. Does not start the thread.
    explicit LayoutThread(Layout::FRAlgorithm *alg);
    // Stops the thread (stop()) if it still runs.
    ~LayoutThread() override;

    void pauseLayout();
    // Resumes, also clearing convergence.
    void playLayout();
    // Restarts a converged layout unless it is paused.
    void wakeUpLayout();
    void setAlpha(float alpha);
    // True while the loop iterates or idles converged; false once it has noticed a pause
    // (or has ended). Not QThread::isRunning: a paused layout thread still runs.
    bool isLayoutRunning() const;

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
    Layout::FRAlgorithm *alg;
    App::ConfigStore *config;
    int startSleepTime = 0;
    // Set as the last thing run() does. QThread::wait synchronises through Qt's own
    // primitives, which ThreadSanitizer cannot see; reading this after wait() gives it the
    // happens-before edge from everything the thread did.
    std::atomic<bool> runEnded{false};
};

} // namespace Layout
