#include "layout/LayoutThread.h"

#include "app/ConfigStore.h"
#include "layout/FRAlgorithm.h"

#include <chrono>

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
}

LayoutThread::~LayoutThread()
{
    stop();
}

void LayoutThread::run()
{
    // The algorithm's sleep also ends early when the layout is played or woken (which the
    // core does right after starting), so sleep on until the deadline.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(startSleepTime);
    for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (!alg->SleepUnlessStopped(left + std::chrono::milliseconds(1)))
            break;
    }
    if (!alg->IsStopRequested())
        alg->RunIterations();
    runEnded.store(true, std::memory_order_release);
}

void LayoutThread::pauseLayout()
{
    alg->Pause();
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
}

bool LayoutThread::isLayoutRunning() const
{
    return alg->IsIterating();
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
