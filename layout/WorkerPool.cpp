#include "layout/WorkerPool.h"

#include <QDebug>

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Layout {

WorkerPool::WorkerPool(unsigned threads, int niceness)
    : workerNiceness(niceness > 0 ? niceness : 0)
{
    for (unsigned i = 1; i < threads; ++i)
        workers.emplace_back(&WorkerPool::workerLoop, this, workerNiceness);
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        quitting = true;
    }
    wake.notify_all();
    for (std::thread &worker : workers)
        worker.join();
}

bool WorkerPool::run(std::size_t units, Task task, void *context)
{
    Job current;
    current.task = task;
    current.context = context;
    current.units = units;
    nextUnit.store(0, std::memory_order_relaxed);
    abandoned.store(false, std::memory_order_relaxed);
    // One unit, or none, is not worth waking anybody for.
    if (workers.empty() || units <= 1) {
        work(current);
        return !abandoned.load(std::memory_order_relaxed);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        job = current;
        busy = workers.size();
        ++generation;
    }
    wake.notify_all();
    work(current);
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return busy == 0; });
    return !abandoned.load(std::memory_order_relaxed);
}

void WorkerPool::workerLoop(int niceness)
{
    if (niceness > 0) {
        // Linux gives every thread its own nice value.
        const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        errno = 0;
        const int current = ::getpriority(PRIO_PROCESS, tid);
        if (errno != 0 || ::setpriority(PRIO_PROCESS, tid, current + niceness) != 0)
            qDebug() << "[Layout::WorkerPool::workerLoop] Could not lower the priority of a "
                        "worker: errno"
                     << errno;
    }
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // A run that began before this worker first waited is still seen: generation moved.
        wake.wait(lock, [&] { return quitting || generation != seen; });
        if (quitting)
            return;
        seen = generation;
        const Job current = job;
        lock.unlock();
        work(current);
        lock.lock();
        if (--busy == 0)
            finished.notify_one();
    }
}

void WorkerPool::work(const Job &current)
{
    while (!abandoned.load(std::memory_order_relaxed)) {
        const std::size_t unit = nextUnit.fetch_add(1, std::memory_order_relaxed);
        if (unit >= current.units)
            return;
        if (!current.task(current.context, unit))
            abandoned.store(true, std::memory_order_relaxed);
    }
}

} // namespace Layout
