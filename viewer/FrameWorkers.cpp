/*
 * Decides how many ranges a pass is cut into and which thread the pool serves; the parallel
 * threshold is one atomic shared by the whole process.
 */
#include "viewer/FrameWorkers.h"

#include "app/UsableCpus.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace Vwr {

namespace {

std::atomic<std::size_t> parallelFrom{2 * FrameWorkers::RangeSize};

} // namespace

FrameWorkers::FrameWorkers()
    : pool(std::make_unique<Layout::WorkerPool>(App::usableCpuCount()))
{}

FrameWorkers &FrameWorkers::getInstance()
{
    // Lives until exit; its sleeping workers are woken and joined then.
    static FrameWorkers instance;
    return instance;
}

std::size_t FrameWorkers::rangesFor(std::size_t count) const
{
    if (count == 0)
        return 0;
    if (count < parallelFrom.load(std::memory_order_relaxed) || pool->size() == 1)
        return 1;
    // Rounded up: 5000 items give 7047 / 2048 = 3 ranges. The floor of 2 matters once the
    // threshold is lowered: 10 items then give 2 ranges, not 1.
    return std::max<std::size_t>(2, (count + RangeSize - 1) / RangeSize);
}

bool FrameWorkers::onServedThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void FrameWorkers::setParallelFrom(std::size_t items)
{
    parallelFrom.store(items, std::memory_order_relaxed);
}

std::size_t FrameWorkers::getParallelFrom()
{
    return parallelFrom.load(std::memory_order_relaxed);
}

} // namespace Vwr
