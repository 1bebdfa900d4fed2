#pragma once

#include "layout/FrameGate.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Layout {

// A fixed set of worker threads that share out numbered work units with the calling
// thread. Units are handed out one at a time, so threads running at uneven speeds all stay
// busy, and a run ends when its last unit has finished: a worker that the system has not
// yet scheduled does not hold it up (it finds the run over and goes back to sleep). Between
// runs the workers sleep on a condition variable (spinning cost milliseconds per iteration
// on virtual machines). Owned by one caller; run() is not reentrant.
class WorkerPool
{
public:
    // Returns false to stop handing out further units (the run was abandoned).
    using Task = bool (*)(void *context, std::size_t unit);

    // threads counts the calling thread too: 1 means no worker threads at all. A positive
    // niceness makes the workers (not the calling thread) that much nicer than the thread
    // that made the pool, so that they yield the cores to busier threads of normal priority.
    // idleClass puts the workers (again not the calling thread) in the scheduler's idle class
    // (Linux SCHED_IDLE): a thread of normal priority that wakes takes their core at once,
    // and finds a core running only such workers as free as an idle one; they run on what is
    // left. Where that fails, the workers keep the niceness alone.
    explicit WorkerPool(unsigned threads, int niceness = 0, bool idleClass = false);
    // Wakes and joins every worker.
    ~WorkerPool();

    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Threads taking part in a run, the caller included.
    unsigned size() const { return unsigned(workers.size()) + 1; }
    int getNiceness() const { return workerNiceness; }
    bool isIdleClass() const { return workersIdle; }

    // With a gate, every thread of a run (the caller too) waits before each unit it takes
    // while the gate is closed, unless release(context) holds, and for at most the share of
    // the time given (FrameGate::waitWhileClosed): the units are only delayed, never
    // skipped. Null: no waiting. Only between runs.
    void setGate(FrameGate *frameGate, FrameGate::Release release, const void *context,
                 double share = 1.0)
    {
        gate = frameGate;
        gateRelease = release;
        gateContext = context;
        gateShare = share;
    }
    FrameGate *getGate() const { return gate; }
    // For a task that hands out work of its own inside one unit: waits at the gate as
    // before a unit (returns at once without a gate, or while it is open). Returns whether
    // it slept. Only from a thread of a run.
    bool waitAtGate() const
    {
        return gate && gate->isClosed()
               && gate->waitWhileClosed(gateRelease, gateContext, gateShare);
    }

    // Calls task(context, unit) for the units 0 .. units - 1 on the workers and the calling
    // thread, and returns once every started unit has finished (everything they wrote is
    // then visible to the caller). Returns false if a task asked to stop; units not yet
    // handed out are then skipped.
    bool run(std::size_t units, Task task, void *context);

private:
    struct Job
    {
        Task task = nullptr;
        void *context = nullptr;
        std::size_t units = 0;
        std::uint32_t generation = 0;
        FrameGate *gate = nullptr;
        FrameGate::Release gateRelease = nullptr;
        const void *gateContext = nullptr;
        double gateShare = 1.0;
    };

    void workerLoop(int niceness, bool idleClass);
    void work(const Job &job);

    // Set between runs only; each run hands them out with its job.
    FrameGate *gate = nullptr;
    FrameGate::Release gateRelease = nullptr;
    const void *gateContext = nullptr;
    double gateShare = 1.0;
    int workerNiceness = 0;
    bool workersIdle = false;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    // guarded by mutex
    Job job;
    // guarded by mutex; a new value starts a run
    std::uint64_t generation = 0;
    // guarded by mutex
    bool quitting = false;
    // The run's generation (high 32 bits) and its next unit to hand out (low 32 bits): a
    // worker still holding an earlier run's job cannot take a unit of the current one.
    std::atomic<std::uint64_t> ticket{0};
    // Units of the current run finished (or skipped after a task asked to stop).
    std::atomic<std::size_t> done{0};
    std::atomic<bool> abandoned{false};
};

} // namespace Layout
