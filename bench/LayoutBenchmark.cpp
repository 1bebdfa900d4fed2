// One FRAlgorithm::Iterate on seeded preferential-attachment graphs (3 edges per node) of
// 1,000 to 100,000 nodes, on one thread and on every core, with the exact repulsion and the
// Barnes-Hut approximation (theta 0.8), and the approximation alone at 1,000,000 nodes.
// "pairs_per_second" counts the ordered node pairs an exact sum evaluates, n (n - 1) per
// iteration (for the approximation: the exact sum's pairs it stands in for).
// "bytes_per_node" is what the layout's own buffers hold; "process_cpu_ms" the processor time
// of all threads per iteration; the "_ms" counters of the passes (positions, repulsion,
// attraction, movement, centre) where an iteration's time goes.
//
// BM_PairKernel runs the exact sum the layout uses (each unordered pair once, added to both
// nodes: layout/PairRepulsion.h) alone on 1 to all threads. BM_Kernel runs the one-sided
// row kernel (every ordered pair) over every row on one thread, BM_Reference a plain loop
// of the same formula compiled for this machine (bench/ReferenceRepulsion.h), on the same
// positions: their pairs_per_second compare directly. BM_KernelBesideReference runs both in
// turns on 1 to all threads and reports both rates and their ratio from the same run.
//
// BM_Quality lays out the same graph from the same start with each method for the same
// number of iterations and reports how the layouts compare (bench/LayoutQuality.h).

#include "bench/ComputeBound.h"
#include "bench/LayoutQuality.h"
#include "bench/ReferenceRepulsion.h"
#include "data/Graph.h"
#include "layout/FRAlgorithm.h"
#include "layout/PairRepulsion.h"
#include "layout/RepulsionKernel.h"
#include "layout/WorkerPool.h"
#include "tools/graph3d-layout/RandomGraph.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

// Building a large graph takes seconds: each size is built once and shared.
Data::Graph *graphOf(int nodes)
{
    static std::map<int, std::unique_ptr<Data::Graph>> graphs;
    std::unique_ptr<Data::Graph> &graph = graphs[nodes];
    if (!graph)
        graph = Layout::RandomGraph::generate(nodes, 3, 20240601u + unsigned(nodes));
    return graph.get();
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Seconds of one pass of the reference loop over every row of a start-like cloud of that
// many nodes, on that many threads (defined further down).
double referenceSeconds(std::size_t nodes, unsigned threads);

void iterate(benchmark::State &state, bool compare)
{
    const int nodes = int(state.range(0));
    const unsigned threads = unsigned(state.range(1));
    const bool barnesHut = state.range(2) != 0;
    Data::Graph *graph = graphOf(nodes);
    Layout::FRAlgorithm alg;
    alg.SetThreadCount(threads);
    alg.SetGraph(graph);
    alg.SetParameters(10, 0.7f, 1, true);
    alg.SetRepulsionMethod(barnesHut ? Layout::RepulsionMethod::BarnesHut
                                     : Layout::RepulsionMethod::Exact);
    alg.Iterate(); // sizes the buffers and starts the workers
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    Layout::FRAlgorithm::PassTimes passes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(alg.Iterate());
        const Layout::FRAlgorithm::PassTimes &last = alg.GetPassTimes();
        passes.positions += last.setup + last.positions;
        passes.repulsion += last.repulsion;
        passes.attraction += last.attraction;
        passes.movement += last.movement;
        passes.centre += last.centre;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
        / double(state.iterations());
    // The work of all threads together: on a machine other programs load, it stays near what
    // a quiet machine would show while the time per iteration does not.
    state.counters["process_cpu_ms"] =
        1e3 * (processCpuSeconds() - cpuBefore) / double(state.iterations());
    const double n = nodes;
    state.counters["pairs_per_second"] =
        benchmark::Counter(n * (n - 1.0), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = alg.GetThreadsInUse();
    state.counters["bytes_per_node"] = double(alg.BufferBytes()) / n;
    // Where an iteration's time goes: milliseconds per iteration in each of its passes.
    const double perIteration = 1e3 / double(state.iterations());
    state.counters["positions_ms"] = perIteration * passes.positions;
    state.counters["repulsion_ms"] = perIteration * passes.repulsion;
    state.counters["attraction_ms"] = perIteration * passes.attraction;
    state.counters["movement_ms"] = perIteration * passes.movement;
    state.counters["centre_ms"] = perIteration * passes.centre;
    state.SetLabel(alg.MethodName());
    if (!compare || nodes > 100000)
        return;
    if (threads > 1) {
        // The same iterations on one thread, right after (the layout has moved on a little):
        // the speed-up over one thread divided by the threads.
        alg.SetThreadCount(1);
        alg.Iterate();
        const int runs = nodes >= 50000 ? 1 : 3;
        const auto oneStart = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            benchmark::DoNotOptimize(alg.Iterate());
        const double oneSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - oneStart).count()
            / runs;
        state.counters["efficiency"] = oneSeconds / (double(threads) * seconds);
    }
    if (!barnesHut)
        state.counters["reference_pairs_per_second"] =
            n * (n - 1.0) / referenceSeconds(std::size_t(nodes), threads);
}

// One iteration; beside its figures, up to 100,000 nodes, the efficiency of its threads and
// the reference loop's rate on as many threads (exact method).
void BM_Iterate(benchmark::State &state)
{
    iterate(state, true);
}

void BM_Crossover(benchmark::State &state)
{
    iterate(state, false);
}

long coreCount()
{
    return long(std::max(1u, std::thread::hardware_concurrency()));
}

// 1, 2, 4, 8 threads and one per core at 20,000 and 100,000 nodes (how the iteration scales),
// one thread and one per core below.
std::vector<long> threadCounts(long nodes)
{
    const long cores = coreCount();
    std::vector<long> counts{1};
    if (nodes >= 20000) {
        for (long t : {2L, 4L, 8L}) {
            if (t < cores)
                counts.push_back(t);
        }
    }
    if (cores > 1)
        counts.push_back(cores);
    return counts;
}

void arguments(benchmark::internal::Benchmark *b)
{
    for (long method : {0L, 1L}) {
        for (long nodes : {1000L, 5000L, 20000L, 100000L}) {
            for (long threads : threadCounts(nodes))
                b->Args({nodes, threads, method});
        }
    }
    b->Args({1000000L, coreCount(), 1});
}

BENCHMARK(BM_Iterate)
    ->Apply(arguments)
    ->ArgNames({"nodes", "threads", "bh"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Where the two methods take the same time per iteration (Layout.Algorithm.BarnesHutMinNodes
// is shipped there): both from 1,000 to 50,000 nodes, on one thread, on every core and on
// as many threads as the layout picks itself (threads:0; "threads" then says how many).
void crossoverArguments(benchmark::internal::Benchmark *b)
{
    for (long nodes : {1000L, 2000L, 4000L, 6000L, 8000L, 12000L, 16000L, 24000L, 32000L, 50000L}) {
        for (long threads : {1L, coreCount(), 0L}) {
            for (long method : {0L, 1L})
                b->Args({nodes, threads, method});
        }
    }
}

BENCHMARK(BM_Crossover)
    ->Apply(crossoverArguments)
    ->ArgNames({"nodes", "threads", "bh"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A new graph's first iteration: a fresh random start (SetGraph), then one iteration, which
// also lists the nodes and edges again (the later iterations reuse those lists).
void BM_FirstIteration(benchmark::State &state)
{
    const int nodes = int(state.range(0));
    Data::Graph *graph = graphOf(nodes);
    Layout::FRAlgorithm alg;
    alg.SetThreadCount(unsigned(coreCount()));
    alg.SetGraph(graph);
    alg.SetParameters(10, 0.7f, 1, true);
    for (auto _ : state) {
        alg.SetGraph(graph);
        alg.SetRepulsionMethod(Layout::RepulsionMethod::BarnesHut);
        benchmark::DoNotOptimize(alg.Iterate());
    }
    state.SetLabel(alg.MethodName());
}

BENCHMARK(BM_FirstIteration)
    ->Arg(100000)
    ->Arg(1000000)
    ->ArgName("nodes")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

struct Positions
{
    std::vector<float> x, y, z, fx, fy, fz;
    std::size_t count = 0;
};

// Start-like positions, padded to whole kernel blocks.
Positions positionsOf(std::size_t count)
{
    Positions p;
    p.count = count;
    const std::size_t rows = Layout::RepulsionKernel::BlockRows;
    const std::size_t padded = (count + rows - 1) / rows * rows;
    for (std::vector<float> *v : {&p.x, &p.y, &p.z, &p.fx, &p.fy, &p.fz})
        v->resize(padded);
    std::mt19937 random{unsigned(count)};
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    for (std::size_t i = 0; i < count; ++i) {
        p.x[i] = coordinate(random);
        p.y[i] = coordinate(random);
        p.z[i] = coordinate(random);
    }
    return p;
}

void BM_Kernel(benchmark::State &state)
{
    Positions p = positionsOf(std::size_t(state.range(0)));
    Layout::RepulsionKernel::Input in;
    in.x = p.x.data();
    in.y = p.y.data();
    in.z = p.z.data();
    in.count = p.count;
    in.k2 = 100.0f;
    in.maxDistance2 = 400.0f * 400.0f;
    in.useMaxDistance = true;
    for (auto _ : state) {
        for (std::size_t b = 0; b < p.x.size(); b += Layout::RepulsionKernel::BlockRows)
            Layout::RepulsionKernel::addBlock(in, b, p.fx.data(), p.fy.data(), p.fz.data());
        benchmark::DoNotOptimize(p.fx.data());
    }
    const double n = double(p.count);
    state.counters["pairs_per_second"] =
        benchmark::Counter(n * (n - 1.0), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Reference(benchmark::State &state)
{
    Positions p = positionsOf(std::size_t(state.range(0)));
    for (auto _ : state) {
        LayoutBench::referenceRepulsion(p.x.data(), p.y.data(), p.z.data(), p.count, 100.0f,
                                        400.0f * 400.0f, 0, p.count, p.fx.data(), p.fy.data(),
                                        p.fz.data());
        benchmark::DoNotOptimize(p.fx.data());
    }
    const double n = double(p.count);
    state.counters["pairs_per_second"] =
        benchmark::Counter(n * (n - 1.0), benchmark::Counter::kIsIterationInvariantRate);
}

// The pair kernel (each unordered pair once, both nodes' forces) on the given threads:
// "pairs_per_second" still counts ordered pairs, n (n - 1) per sum, so it compares with
// BM_Kernel's directly.
void BM_PairKernel(benchmark::State &state)
{
    Positions p = positionsOf(std::size_t(state.range(0)));
    Layout::WorkerPool pool(unsigned(state.range(1)));
    Layout::PairRepulsion pairs;
    Layout::RepulsionKernel::Input in;
    in.x = p.x.data();
    in.y = p.y.data();
    in.z = p.z.data();
    in.count = p.count;
    in.k2 = 100.0f;
    in.maxDistance2 = 400.0f * 400.0f;
    in.useMaxDistance = true;
    double tileSeconds = 0.0;
    double parked = 0.0;
    double copies = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pairs.add(pool, in, p.fx.data(), p.fy.data(), p.fz.data());
        benchmark::DoNotOptimize(p.fx.data());
        tileSeconds += pairs.tileSeconds();
        parked += double(pairs.parkedCount());
        copies += double(pairs.copyCount());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double n = double(p.count);
    state.counters["pairs_per_second"] =
        benchmark::Counter(n * (n - 1.0), benchmark::Counter::kIsIterationInvariantRate);
    // The share of the threads' wall time spent in tiles (the rest went into waiting for a
    // tile, waking and joining the threads), and per sum the sums parked and tiles copied.
    state.counters["tile_busy"] = tileSeconds / (double(pool.size()) * seconds);
    state.counters["parked"] = parked / double(state.iterations());
    state.counters["copies"] = copies / double(state.iterations());
}

void pairKernelArguments(benchmark::internal::Benchmark *b)
{
    b->Args({5000, 1});
    for (long nodes : {20000L, 100000L}) {
        for (long threads : threadCounts(nodes))
            b->Args({nodes, threads});
    }
}

BENCHMARK(BM_PairKernel)
    ->Apply(pairKernelArguments)
    ->ArgNames({"nodes", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Kernel)->Arg(5000)->Arg(20000)->ArgName("nodes")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)->Arg(5000)->Arg(20000)->ArgName("nodes")->Unit(benchmark::kMillisecond);

struct SideBySide
{
    Positions *p = nullptr;
    Layout::RepulsionKernel::Input in;
    bool reference = false;
};

bool sideBySideTask(void *context, std::size_t unit)
{
    SideBySide *s = static_cast<SideBySide *>(context);
    const std::size_t first = unit * Layout::RepulsionKernel::BlockRows;
    Positions &p = *s->p;
    if (s->reference)
        LayoutBench::referenceRepulsion(
            p.x.data(), p.y.data(), p.z.data(), p.count, s->in.k2, s->in.maxDistance2, first,
            first + Layout::RepulsionKernel::BlockRows, p.fx.data(), p.fy.data(), p.fz.data());
    else
        Layout::RepulsionKernel::addBlock(s->in, first, p.fx.data(), p.fy.data(), p.fz.data());
    return true;
}

// The exact kernel and the reference loop taking turns on the same positions, each over all
// rows shared out in the layout's 32-row units on the layout's worker pool: on a machine
// that other work loads unevenly both see the same conditions, and "ratio" (kernel rate over
// reference rate) compares them directly. The time shown is both together.
void BM_KernelBesideReference(benchmark::State &state)
{
    Positions p = positionsOf(std::size_t(state.range(0)));
    Layout::WorkerPool pool(unsigned(state.range(1)));
    SideBySide s;
    s.p = &p;
    s.in.x = p.x.data();
    s.in.y = p.y.data();
    s.in.z = p.z.data();
    s.in.count = p.count;
    s.in.k2 = 100.0f;
    s.in.maxDistance2 = 400.0f * 400.0f;
    s.in.useMaxDistance = true;
    const std::size_t units = p.x.size() / Layout::RepulsionKernel::BlockRows;
    double kernelSeconds = 0.0;
    double referenceSeconds = 0.0;
    for (auto _ : state) {
        for (bool reference : {false, true}) {
            s.reference = reference;
            const auto start = std::chrono::steady_clock::now();
            pool.run(units, &sideBySideTask, &s);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            (reference ? referenceSeconds : kernelSeconds) += took.count();
        }
        benchmark::DoNotOptimize(p.fx.data());
    }
    const double n = double(p.count);
    const double pairs = n * (n - 1.0) * double(state.iterations());
    state.counters["kernel_pairs_per_second"] = pairs / kernelSeconds;
    state.counters["reference_pairs_per_second"] = pairs / referenceSeconds;
    state.counters["ratio"] = referenceSeconds / kernelSeconds;
    state.counters["kernel_ms"] = 1e3 * kernelSeconds / double(state.iterations());
}

void sideBySideArguments(benchmark::internal::Benchmark *b)
{
    b->Args({5000, 1});
    for (long nodes : {20000L, 100000L}) {
        for (long threads : threadCounts(nodes))
            b->Args({nodes, threads});
    }
}

BENCHMARK(BM_KernelBesideReference)
    ->Apply(sideBySideArguments)
    ->ArgNames({"nodes", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What the machine's cores give together, beside what the exact sum gets from them: work
// that needs nothing from other threads (multiply-adds on registers, or the reference loop's
// rows over 20,000 columns) and the pair sum of 20,000 and 100,000 nodes, each timed on one
// thread and on the given threads in turns in the same run. "efficiency" is the speed-up
// over one thread divided by the threads (1: perfect); the trivially parallel loops give
// every thread the same amount of work, so their efficiency is what the cores allow at best.
// "tiles alone" runs the pair sum's own tiles at 20,000 nodes as independent units of the
// pool, each summing into buffers of its own that are then dropped: the sum's work without
// its order, its slots or its hand-on, so beside "pair sum 20k" it tells whether the sum's
// tiles slow down on many threads by themselves or through the sum's machinery.
// With pin, the pool's threads are held each to a CPU of their own (of those the process
// may use) for the run.
enum ScalingWork {
    MultiplyAdds,
    ReferenceRows,
    PairSum20k,
    PairSum100k,
    MultiplyAddChain,
    IntegerChain,
    TilesAlone20k
};

struct ScalingRun
{
    Positions *p = nullptr;
    Layout::RepulsionKernel::Input in;
    std::atomic<float> sink{0.0f};
    // Processor time of the units run (each thread's own clock).
    std::atomic<long long> cpuNanoseconds{0};
};

long long threadCpuNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Adds the processor time of its scope to the run's.
struct UnitClock
{
    ScalingRun *run;
    long long start = threadCpuNanoseconds();
    ~UnitClock() { run->cpuNanoseconds.fetch_add(threadCpuNanoseconds() - start); }
};

constexpr std::size_t multiplyAddSteps = 1 << 19;
// About as long per unit as the multiply-adds (each step waits for the one before).
constexpr std::size_t chainSteps = 1 << 16;
constexpr std::size_t referenceRows = 32;

bool multiplyAddTask(void *context, std::size_t)
{
    ScalingRun *run = static_cast<ScalingRun *>(context);
    const UnitClock clock{run};
    run->sink.store(LayoutBench::multiplyAddLoop(multiplyAddSteps), std::memory_order_relaxed);
    return true;
}

bool multiplyAddChainTask(void *context, std::size_t)
{
    ScalingRun *run = static_cast<ScalingRun *>(context);
    const UnitClock clock{run};
    run->sink.store(LayoutBench::multiplyAddChain(chainSteps), std::memory_order_relaxed);
    return true;
}

bool integerChainTask(void *context, std::size_t)
{
    ScalingRun *run = static_cast<ScalingRun *>(context);
    const UnitClock clock{run};
    run->sink.store(float(LayoutBench::integerChain(chainSteps) & 0xffu),
                    std::memory_order_relaxed);
    return true;
}

// Unit u is the pair sum's tile u (layout/PairRepulsion.h), summed and dropped.
bool tileAloneTask(void *context, std::size_t unit)
{
    ScalingRun *run = static_cast<ScalingRun *>(context);
    const UnitClock clock{run};
    const std::size_t count = run->in.count;
    const std::size_t rows = Layout::PairRepulsion::blockRows(count);
    const std::size_t blocks = (count + rows - 1) / rows;
    const Layout::PairRepulsion::Tile t = Layout::PairRepulsion::tileOf(blocks, unit);
    alignas(64) float sums[6][Layout::PairRepulsion::MaxBlockRows];
    for (auto &v : sums)
        std::fill(v, v + rows, 0.0f);
    const Layout::RepulsionKernel::Forces rowSums{sums[0], sums[1], sums[2]};
    const Layout::RepulsionKernel::Forces columnSums =
        t.first == t.second ? rowSums : Layout::RepulsionKernel::Forces{sums[3], sums[4], sums[5]};
    Layout::RepulsionKernel::addTile(run->in, t.first * rows,
                                     std::min(count, t.first * rows + rows), t.second * rows,
                                     std::min(count, t.second * rows + rows), rowSums, columnSums);
    run->sink.store(sums[0][unit % rows], std::memory_order_relaxed);
    return true;
}

bool referenceRowsTask(void *context, std::size_t unit)
{
    ScalingRun *run = static_cast<ScalingRun *>(context);
    const UnitClock clock{run};
    Positions &p = *run->p;
    const std::size_t first = unit * referenceRows;
    LayoutBench::referenceRepulsion(p.x.data(), p.y.data(), p.z.data(), p.count, run->in.k2,
                                    run->in.maxDistance2, first, first + referenceRows, p.fx.data(),
                                    p.fy.data(), p.fz.data());
    return true;
}

double referenceSeconds(std::size_t nodes, unsigned threads)
{
    Positions p = positionsOf(nodes);
    ScalingRun run;
    run.p = &p;
    run.in.k2 = 100.0f;
    run.in.maxDistance2 = 400.0f * 400.0f;
    Layout::WorkerPool pool(threads);
    const std::size_t units = (nodes + referenceRows - 1) / referenceRows;
    const auto start = std::chrono::steady_clock::now();
    pool.run(units, &referenceRowsTask, &run);
    benchmark::DoNotOptimize(p.fx.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct PinRun
{
    std::vector<int> cpus;
    std::atomic<std::size_t> started{0};
    std::size_t threads = 0;
};

// One unit per thread: each waits until all have started, so that every thread takes
// exactly one, and holds itself to its own CPU.
bool pinTask(void *context, std::size_t unit)
{
    PinRun *pin = static_cast<PinRun *>(context);
    pin->started.fetch_add(1);
    while (pin->started.load() < pin->threads)
        std::this_thread::yield();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(pin->cpus[unit % pin->cpus.size()], &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
    return true;
}

std::vector<int> usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set))
                cpus.push_back(c);
        }
    }
    return cpus;
}

void BM_Scaling(benchmark::State &state)
{
    const unsigned threads = unsigned(state.range(0));
    const ScalingWork work = ScalingWork(state.range(1));
    const bool pin = state.range(2) != 0;
    const std::size_t nodes = work == PairSum100k ? 100000 : 20000;
    Positions p = positionsOf(nodes);
    ScalingRun run;
    run.p = &p;
    run.in.x = p.x.data();
    run.in.y = p.y.data();
    run.in.z = p.z.data();
    run.in.count = p.count;
    run.in.k2 = 100.0f;
    run.in.maxDistance2 = 400.0f * 400.0f;
    run.in.useMaxDistance = true;
    Layout::WorkerPool one(1);
    Layout::WorkerPool many(threads);
    cpu_set_t callerMask;
    CPU_ZERO(&callerMask);
    pthread_getaffinity_np(pthread_self(), sizeof(callerMask), &callerMask);
    if (pin) {
        PinRun pinRun;
        pinRun.cpus = usableCpus();
        pinRun.threads = threads;
        if (!pinRun.cpus.empty())
            many.run(threads, &pinTask, &pinRun);
    }
    Layout::PairRepulsion pairs;
    const std::size_t rows = Layout::PairRepulsion::blockRows(nodes);
    const std::size_t tiles = Layout::PairRepulsion::unitCount((nodes + rows - 1) / rows);
    // Units per thread of the trivially parallel loops.
    const std::size_t perThread = work == ReferenceRows ? 40 : 8;
    auto pass = [&](Layout::WorkerPool &pool, unsigned share) {
        const auto start = std::chrono::steady_clock::now();
        switch (work) {
        case MultiplyAdds:
            pool.run(perThread * share, &multiplyAddTask, &run);
            break;
        case ReferenceRows:
            pool.run(perThread * share, &referenceRowsTask, &run);
            break;
        case MultiplyAddChain:
            pool.run(perThread * share, &multiplyAddChainTask, &run);
            break;
        case IntegerChain:
            pool.run(perThread * share, &integerChainTask, &run);
            break;
        case PairSum20k:
        case PairSum100k:
            pairs.add(pool, run.in, p.fx.data(), p.fy.data(), p.fz.data());
            break;
        case TilesAlone20k:
            pool.run(tiles, &tileAloneTask, &run);
            break;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const bool pairSum = work == PairSum20k || work == PairSum100k;
    // The same work at every thread count.
    const bool fixedWork = pairSum || work == TilesAlone20k;
    double oneSeconds = 0.0;
    double manySeconds = 0.0;
    double manyCpuSeconds = 0.0;
    double oneTileSeconds = 0.0;
    double manyTileSeconds = 0.0;
    pairs.setMeasureTileCpu(true);
    // Processor time per unit of work (a loop's unit, or a whole pair sum's tiles).
    double oneUnitCpu = 0.0;
    double manyUnitCpu = 0.0;
    const double units = fixedWork ? 1.0 : double(perThread);
    for (auto _ : state) {
        // The same work at every count for the pair sum, a thread's share each for the rest.
        run.cpuNanoseconds.store(0);
        oneSeconds += pass(one, 1);
        oneTileSeconds += pairs.tileSeconds();
        oneUnitCpu += pairSum ? pairs.tileCpuSeconds() : 1e-9 * double(run.cpuNanoseconds) / units;
        run.cpuNanoseconds.store(0);
        const double cpuBefore = processCpuSeconds();
        manySeconds += pass(many, fixedWork ? 1 : threads);
        manyCpuSeconds += processCpuSeconds() - cpuBefore;
        manyTileSeconds += pairs.tileSeconds();
        manyUnitCpu += pairSum ? pairs.tileCpuSeconds()
                               : 1e-9 * double(run.cpuNanoseconds)
                                     / (units * (fixedWork ? 1.0 : double(threads)));
        benchmark::DoNotOptimize(p.fx.data());
    }
    // The processor time the same work took on the threads against on one: above 1, each
    // core gave less while the others ran (cores shared with other threads on the host, a
    // lower clock, or caches and memory shared), whatever the system did with the threads'
    // wall time.
    state.counters["core_slowdown"] = manyUnitCpu / oneUnitCpu;
    if (pairSum) {
        // How long the same tiles took on the threads against on one (above 1: each core
        // gave less), and the share of the threads' wall time spent in tiles (the rest went
        // into waiting for a tile, the hand-out and the threads' start and end, or the
        // system ran something else): efficiency is about busy / slowdown.
        state.counters["tile_slowdown"] = manyTileSeconds / oneTileSeconds;
        state.counters["tile_busy"] = manyTileSeconds / (double(threads) * manySeconds);
    }
    if (pin)
        pthread_setaffinity_np(pthread_self(), sizeof(callerMask), &callerMask);
    const double speedUp =
        fixedWork ? oneSeconds / manySeconds : double(threads) * oneSeconds / manySeconds;
    state.counters["efficiency"] = speedUp / double(threads);
    // The share of the threads' wall time they were given a CPU (by this system: a virtual
    // machine's host may still run them slower): near 1 while efficiency is low means the
    // cores themselves gave less per thread, not that threads waited to be scheduled.
    state.counters["cpu_share"] = manyCpuSeconds / (double(threads) * manySeconds);
    state.counters["speed_up"] = speedUp;
    state.counters["one_thread_ms"] = 1e3 * oneSeconds / double(state.iterations());
    state.counters["threads_ms"] = 1e3 * manySeconds / double(state.iterations());
    static const char *const names[] = {"multiply-adds",  "reference rows",     "pair sum 20k",
                                        "pair sum 100k",  "multiply-add chain", "integer chain",
                                        "tiles alone 20k"};
    state.SetLabel(names[work]);
}

void scalingArguments(benchmark::internal::Benchmark *b)
{
    const long cores = coreCount();
    for (long pin : {0L, 1L}) {
        for (long work :
             {long(MultiplyAdds), long(MultiplyAddChain), long(IntegerChain), long(ReferenceRows),
              long(TilesAlone20k), long(PairSum20k), long(PairSum100k)}) {
            for (long threads : {1L, 2L, 4L, 8L, 12L}) {
                if (threads < cores)
                    b->Args({threads, work, pin});
            }
            b->Args({cores, work, pin});
        }
    }
}

BENCHMARK(BM_Scaling)
    ->Apply(scalingArguments)
    ->ArgNames({"threads", "work", "pin"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

struct Gathering
{
    std::atomic<std::size_t> arrived{0};
    std::size_t threads = 0;
};

// One unit per thread: each waits until every thread has come, so that no thread takes two.
bool gatherTask(void *context, std::size_t)
{
    Gathering *g = static_cast<Gathering *>(context);
    g->arrived.fetch_add(1);
    while (g->arrived.load() < g->threads)
        std::this_thread::yield();
    return true;
}

// What one hand-out of the pool costs where the work is nothing: waking every worker, each
// taking one unit, and waiting for them all (an iteration does four such runs besides the
// repulsion's, five with the approximation, though with fewer units some wake fewer).
void BM_ForkJoin(benchmark::State &state)
{
    Layout::WorkerPool pool(unsigned(state.range(0)));
    Gathering g;
    g.threads = pool.size();
    for (auto _ : state) {
        g.arrived.store(0);
        pool.run(pool.size(), &gatherTask, &g);
    }
    state.counters["threads"] = pool.size();
}

BENCHMARK(BM_ForkJoin)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(coreCount())
    ->ArgName("threads")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The pair sum's tiles at 20,000 nodes on the calling thread while the other threads, each
// held to a CPU of its own, run nothing, multiply-adds on registers, or tiles of their own
// (load 0, 1, 2): "slowdown" is the processor time of the caller's tiles against the same
// tiles with the others idle, measured in turns in the same run. Near 1 under the multiply-
// adds but not under tiles: the tiles contend for something the cores share (caches,
// memory, or the host's placement of the virtual cores); above 1 under both: the clock of
// a busy machine.
enum TileBesideLoad { Idle, MultiplyAddLoad, TileLoad };

struct TileBeside
{
    const Layout::RepulsionKernel::Input *in = nullptr;
    std::atomic<bool> running{false};
    std::atomic<bool> quit{false};
    std::atomic<float> sink{0.0f};
};

// Tile unit of the 20,000-node sum, summed into the given buffers.
void runTileOf(const Layout::RepulsionKernel::Input &in, std::size_t unit, float (&sums)[6][512])
{
    const std::size_t rows = Layout::PairRepulsion::blockRows(in.count);
    const std::size_t blocks = (in.count + rows - 1) / rows;
    const Layout::PairRepulsion::Tile t = Layout::PairRepulsion::tileOf(
        blocks, blocks + unit % (Layout::PairRepulsion::unitCount(blocks) - blocks));
    Layout::RepulsionKernel::addTile(in, t.first * rows, std::min(in.count, t.first * rows + rows),
                                     t.second * rows, std::min(in.count, t.second * rows + rows),
                                     {sums[0], sums[1], sums[2]}, {sums[3], sums[4], sums[5]});
}

void tileBesideLoad(TileBeside *b, TileBesideLoad load, int cpu, std::size_t seed)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
    alignas(64) float sums[6][512] = {};
    std::size_t unit = seed;
    while (!b->quit.load(std::memory_order_relaxed)) {
        if (!b->running.load(std::memory_order_relaxed) || load == Idle) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (load == MultiplyAddLoad)
            b->sink.store(LayoutBench::multiplyAddLoop(1 << 12), std::memory_order_relaxed);
        else
            runTileOf(*b->in, unit++ * 7, sums);
    }
    b->sink.store(sums[0][1], std::memory_order_relaxed);
}

void BM_TileBeside(benchmark::State &state)
{
    const int others = int(state.range(0));
    const TileBesideLoad load = TileBesideLoad(state.range(1));
    Positions p = positionsOf(20000);
    Layout::RepulsionKernel::Input in;
    in.x = p.x.data();
    in.y = p.y.data();
    in.z = p.z.data();
    in.count = p.count;
    in.k2 = 100.0f;
    in.maxDistance2 = 400.0f * 400.0f;
    in.useMaxDistance = true;
    const std::vector<int> cpus = usableCpus();
    if (cpus.size() < std::size_t(others) + 1) {
        state.SkipWithError("fewer usable CPUs than threads");
        return;
    }
    cpu_set_t callerMask;
    CPU_ZERO(&callerMask);
    pthread_getaffinity_np(pthread_self(), sizeof(callerMask), &callerMask);
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(cpus[0], &own);
    pthread_setaffinity_np(pthread_self(), sizeof(own), &own);
    TileBeside b;
    b.in = &in;
    std::vector<std::thread> loaders;
    for (int i = 0; i < others; ++i)
        loaders.emplace_back(&tileBesideLoad, &b, load, cpus[std::size_t(i) + 1], std::size_t(i));
    alignas(64) float sums[6][512] = {};
    // Tiles per timing: about 4 ms.
    constexpr std::size_t tiles = 48;
    auto timeTiles = [&]() {
        const long long start = threadCpuNanoseconds();
        for (std::size_t u = 0; u < tiles; ++u)
            runTileOf(in, u, sums);
        return 1e-9 * double(threadCpuNanoseconds() - start);
    };
    double alone = 0.0;
    double beside = 0.0;
    for (auto _ : state) {
        b.running.store(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        alone += timeTiles();
        b.running.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        beside += timeTiles();
    }
    b.quit.store(true);
    for (std::thread &t : loaders)
        t.join();
    pthread_setaffinity_np(pthread_self(), sizeof(callerMask), &callerMask);
    benchmark::DoNotOptimize(sums[0][3]);
    state.counters["slowdown"] = beside / alone;
    state.counters["tile_us"] = 1e6 * alone / double(tiles * state.iterations());
    static const char *const names[] = {"others idle", "others multiply-add", "others tiles"};
    state.SetLabel(names[load]);
}

void tileBesideArguments(benchmark::internal::Benchmark *b)
{
    for (long load : {long(Idle), long(MultiplyAddLoad), long(TileLoad)}) {
        for (long others : {1L, 7L, coreCount() - 1}) {
            if (others >= 1 && others < coreCount())
                b->Args({others, load});
        }
    }
}

BENCHMARK(BM_TileBeside)
    ->Apply(tileBesideArguments)
    ->ArgNames({"others", "load"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Quality(benchmark::State &state)
{
    const int nodes = int(state.range(0));
    const bool barnesHut = state.range(1) != 0;
    const int iterations = 200;
    LayoutBench::LayoutQuality quality;
    for (auto _ : state) {
        std::unique_ptr<Data::Graph> graph =
            Layout::RandomGraph::generate(nodes, 3, 20240601u + unsigned(nodes));
        Layout::FRAlgorithm alg;
        // The same start positions for both methods.
        std::srand(1);
        alg.SetGraph(graph.get());
        alg.SetParameters(10, 0.7f, 1, true);
        alg.SetRepulsionMethod(barnesHut ? Layout::RepulsionMethod::BarnesHut
                                         : Layout::RepulsionMethod::Exact);
        for (int i = 0; i < iterations; ++i)
            alg.Iterate();
        quality = LayoutBench::measureQuality(*graph, 7);
        state.SetLabel(alg.MethodName());
    }
    state.counters["edge_to_pair"] = quality.edgeToPairRatio;
    state.counters["rank_correlation"] = quality.rankCorrelation;
    state.counters["iterations"] = iterations;
}

BENCHMARK(BM_Quality)
    ->ArgsProduct({{1000, 5000, 20000}, {0, 1}})
    ->ArgNames({"nodes", "bh"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("cores: %u, repulsion kernel: %s\n", std::thread::hardware_concurrency(),
                Layout::RepulsionKernel::variant());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
