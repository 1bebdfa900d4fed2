#include "layout/LayoutThread.h"

#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "layout/FRAlgorithm.h"

#include <chrono>
#include <cmath>

namespace Layout {

LayoutThread::LayoutThread(Layout::FRAlgorithm *algorithm)
    : alg(algorithm)
    , config(App::ConfigStore::getInstance())
{
    // Read here rather than in run(): the settings store is not meant to be read from
    // another thread while the options dialog may be writing it.
    bool ok = false;
    const int seconds = config->getValue("Layout.Thread.StartSleepTime").toInt(&ok, 10);
    startSleepTime = ok && seconds > 0 ? seconds : 0;
    reloadConfig();
}

void LayoutThread::reloadConfig()
{
    bool ok = false;
    const float threshold = config->getValue("Layout.Thread.RestThreshold").toFloat(&ok);
    restThreshold.store(ok && std::isfinite(threshold) && threshold >= 0.0f ? threshold : -1.0f,
                        std::memory_order_relaxed);
    const int restTime = config->getValue("Layout.Thread.RestTime").toInt(&ok, 10);
    restTimeMs.store(ok && restTime > 0 ? restTime : 0, std::memory_order_relaxed);
    const float drift = config->getValue("Layout.Thread.RestDrift").toFloat(&ok);
    restDrift.store(ok && std::isfinite(drift) && drift > 0.0f ? drift : -1.0f,
                    std::memory_order_relaxed);
    const int rate = config->getValue("Layout.Thread.MaxIterationsPerSecond").toInt(&ok, 10);
    maxIterationsPerSecond.store(ok && rate > 0 ? rate : 0, std::memory_order_relaxed);
    // A layout resting under the old rules runs again under the new ones.
    alg->WakeUp();
}

LayoutThread::~LayoutThread()
{
    stop();
}

void LayoutThread::run()
{
    // The algorithm's sleep also ends early when the layout is played or woken (which the
    // core does right after starting), so sleep on until the deadline.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(startSleepTime);
    for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (!alg->SleepUnlessStopped(left + std::chrono::milliseconds(1)))
            break;
    }
    if (!alg->IsStopRequested()) {
        lastIterationEnd = Clock::now();
        quiet = false;
        driftSince = lastIterationEnd;
        driftMeter.reset();
        alg->RunIterations([this] { afterIteration(); });
    }
    runEnded.store(true, std::memory_order_release);
}

void LayoutThread::afterIteration()
{
    iterations.fetch_add(1, std::memory_order_relaxed);
    const int rate = maxIterationsPerSecond.load(std::memory_order_relaxed);
    if (rate > 0) {
        // A small graph's iteration takes microseconds; more iterations than frames only
        // heat the machine. Waits end early on a pause, a wake-up or a stop.
        const Clock::time_point due = lastIterationEnd + std::chrono::microseconds(1000000 / rate);
        const Clock::time_point now = Clock::now();
        if (now < due) {
            alg->SleepUnlessStopped(std::chrono::ceil<std::chrono::milliseconds>(due - now));
        }
    }
    const Clock::time_point now = Clock::now();
    lastIterationEnd = now;

    if (restByDrift(now))
        return;
    const float threshold = restThreshold.load(std::memory_order_relaxed);
    if (threshold < 0.0f)
        return;
    // Taken before the movement is judged: a wake-up reason that comes after it makes the
    // rest below refuse.
    const unsigned long long wakes = alg->GetWakeCount();
    if (!(alg->GetLargestMovement() <= threshold)) {
        quiet = false;
        return;
    }
    if (!quiet || wakes != quietWakeCount) {
        quiet = true;
        quietSince = now;
        quietWakeCount = wakes;
    }
    if (now - quietSince >= std::chrono::milliseconds(restTimeMs.load(std::memory_order_relaxed))) {
        alg->RestUnlessWoken(quietWakeCount);
        quiet = false;
    }
}

bool LayoutThread::restByDrift(Clock::time_point now)
{
    const float limit = restDrift.load(std::memory_order_relaxed);
    if (limit < 0.0f)
        return false;
    const auto window = std::chrono::milliseconds(restTimeMs.load(std::memory_order_relaxed));
    if (now - driftSince < window)
        return false;
    // A wake-up since the last look starts a new window: what woke the layout gets the
    // whole rest time to show.
    const unsigned long long wakes = alg->GetWakeCount();
    alg->GetPositions(positions);
    const float drift = driftMeter.measure(positions);
    const bool woken = wakes != driftWakeCount;
    driftSince = now;
    driftWakeCount = wakes;
    if (woken || !(drift <= limit))
        return false;
    if (!alg->RestUnlessWoken(wakes))
        return false;
    // The next window after the rest compares with the picture the layout rested in.
    quiet = false;
    return true;
}

void LayoutThread::pauseLayout()
{
    alg->Pause();
}

bool LayoutThread::holdLayout()
{
    if (!isRunning())
        return false;
    // The algorithm's state, not isLayoutRunning(): a layout still in its start delay, or
    // played but not yet awake, is playing as well and would start iterating meanwhile.
    const bool wasPlaying = !alg->IsPaused();
    pauseLayout();
    // The loop notices the pause after its current iteration; a thread that has ended
    // (it never iterates again) ends the wait as well.
    while (isRunning() && isLayoutRunning())
        QThread::msleep(1);
    return wasPlaying;
}

void LayoutThread::playLayout()
{
    alg->Resume();
}

void LayoutThread::wakeUpLayout()
{
    alg->WakeUp();
}

void LayoutThread::setAlpha(float alpha)
{
    alg->SetAlpha(alpha);
    alg->WakeUp();
}

bool LayoutThread::isLayoutRunning() const
{
    return alg->IsIterating();
}

bool LayoutThread::isLayoutSettled() const
{
    const Data::Graph *graph = alg->GetGraph();
    return graph && !alg->IsPaused() && alg->IsIterating() && graph->isFrozen();
}

void LayoutThread::stop()
{
    if (isRunning()) {
        alg->RequestStop();
        wait();
        alg->ClearStopRequest();
    }
    // Also for a thread that ended by itself (without a graph the loop returns at once).
    wait();
    static_cast<void>(runEnded.load(std::memory_order_acquire));
}

} // namespace Layout
