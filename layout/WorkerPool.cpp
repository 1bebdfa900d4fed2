#include "layout/WorkerPool.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Layout {

WorkerPool::WorkerPool(unsigned threads, int niceness, bool idleClass)
    : workerNiceness(niceness > 0 ? niceness : 0)
    , workersIdle(idleClass)
{
    for (unsigned i = 1; i < threads; ++i)
        workers.emplace_back(&WorkerPool::workerLoop, this, workerNiceness, workersIdle);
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
    current.gate = gate;
    current.gateRelease = gateRelease;
    current.gateContext = gateContext;
    current.gateShare = gateShare;
    abandoned.store(false, std::memory_order_relaxed);
    done.store(0, std::memory_order_relaxed);
    {
        // Every run gets a generation of its own, also one the caller does alone: a worker
        // still on an earlier run must never take its units.
        std::lock_guard<std::mutex> lock(mutex);
        ++generation;
        current.generation = std::uint32_t(generation);
        job = current;
        ticket.store(std::uint64_t(current.generation) << 32, std::memory_order_release);
    }
    // No more workers are woken than there are units besides the caller's first (one unit,
    // or none, wakes nobody): the passes over a graph's nodes come in a few units each, and
    // waking every worker for them cost more than the passes at 20,000 nodes.
    const std::size_t helpers = units > 1 ? std::min(workers.size(), units - 1) : 0;
    if (helpers == workers.size() && helpers > 1) {
        // One call wakes them all.
        wake.notify_all();
    } else {
        for (std::size_t i = 0; i < helpers; ++i)
            wake.notify_one();
    }
    work(current);
    if (done.load(std::memory_order_acquire) != units) {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return done.load(std::memory_order_acquire) == units; });
    }
    return !abandoned.load(std::memory_order_relaxed);
}

void WorkerPool::workerLoop(int niceness, bool idleClass)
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
    if (idleClass) {
        // A lower niceness does not make a woken thread of normal priority take the core:
        // the scheduler lets the running thread finish its time slice (up to milliseconds),
        // and a frame's passes wait for their last worker. The idle class gives way at once.
        // Linux applies it to the calling thread alone.
        sched_param param{};
        if (::sched_setscheduler(0, SCHED_IDLE, &param) != 0)
            qDebug() << "[Layout::WorkerPool::workerLoop] Could not put a worker in the idle "
                        "scheduling class: errno"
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
    }
}

void WorkerPool::work(const Job &current)
{
    const std::uint64_t base = std::uint64_t(current.generation) << 32;
    std::uint64_t t = ticket.load(std::memory_order_acquire);
    bool gatePassed = false;
    for (;;) {
        // Another run's ticket, or none left: this thread is done with the run.
        if ((t & ~std::uint64_t(0xffffffffu)) != base || (t - base) >= current.units)
            return;
        if (!gatePassed && current.gate && current.gate->isClosed()) {
            // Between units: this thread holds nothing another one waits for. Once past the
            // gate (opened, or released), it takes its next unit without asking again.
            current.gate->waitWhileClosed(current.gateRelease, current.gateContext,
                                          current.gateShare);
            gatePassed = true;
            t = ticket.load(std::memory_order_acquire);
            continue;
        }
        if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
            continue;
        const std::size_t unit = std::size_t(t - base);
        gatePassed = false;
        // Units after a stop are skipped, but still counted, so the run can end.
        if (!abandoned.load(std::memory_order_relaxed) && !current.task(current.context, unit))
            abandoned.store(true, std::memory_order_relaxed);
        if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == current.units) {
            // Under the lock, so the caller cannot miss it between its test and its wait.
            std::lock_guard<std::mutex> lock(mutex);
            finished.notify_one();
        }
        t = ticket.load(std::memory_order_acquire);
    }
}

} // namespace Layout
