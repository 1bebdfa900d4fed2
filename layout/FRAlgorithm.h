#pragma once

#include <QtGlobal>

#include <osg/Vec3d>
#include <osg/Vec3f>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Data {
class Graph;
class Node;
} // namespace Data

namespace Layout {

class BarnesHutTree;
class PairRepulsion;
class WorkerPool;

// How the push of every ordinary node on every other is summed: exactly over all pairs, by
// the Barnes-Hut approximation, or exactly below a node count and approximately from it on.
enum class RepulsionMethod { Exact, BarnesHut, Auto };

// Force-directed layout in three dimensions (Fruchterman-Reingold family): edges pull their
// end nodes together with d^2/K, every ordered pair of ordinary nodes pushes apart with K^2/d
// (summed exactly, or for large graphs optionally by the Barnes-Hut approximation), and each
// node moves by a damped step. Meta nodes form a
// second system: they repel each other and pull the ordinary nodes joined to them by meta
// edges, one-sidedly.
//
// Threads: RunIterations (and Iterate) run on the layout thread only, which reads the
// graph's maps through const access and never changes their structure. The GUI thread calls
// Pause, Resume, WakeUp, IsIterating, SetAlpha and RequestStop at any time; SetGraph,
// SetParameters and SetThreadCount only while no thread iterates. The repulsion is shared
// out over a pool of worker threads owned by this object.
class FRAlgorithm
{
public:
    FRAlgorithm();
    // Joins the worker threads; no thread may be iterating.
    ~FRAlgorithm();

    FRAlgorithm(const FRAlgorithm &) = delete;
    FRAlgorithm &operator=(const FRAlgorithm &) = delete;

    // Whether SetGraph gives the nodes their random start, or whoever built the graph did so
    // already (GiveStartPositions, on the thread that built it).
    enum class StartPositions { Random, Given };
    // Stores the graph (may be null: the loop then only reports it), clears its frozen flag
    // and, unless the starts were given, gives its nodes their random start
    // (GiveStartPositions). Does not recompute K. Takes the repulsion method from the settings
    // (ReadMethodSettings).
    void SetGraph(Data::Graph *graph, StartPositions starts = StartPositions::Random);
    // Gives every ordinary node of target that is neither fixed nor placed by the file it was
    // read from (hasStartPosition) a random start position within radius 300, and clears
    // the graph's frozen flag. The positions come from std::rand in the node map's order, so
    // a seed gives the same starts on whichever thread this runs. Any thread, while no other
    // thread uses the graph or draws from std::rand; does nothing for a null graph.
    static void GiveStartPositions(Data::Graph *target);
    // Reads "Layout.Algorithm.Method" (exact, barnes-hut or auto; absent or unknown: exact),
    // "Layout.Algorithm.Theta" (0 to 1.5; otherwise 0.8) and
    // "Layout.Algorithm.BarnesHutMinNodes" (the node count from which auto approximates;
    // absent or not a number: DefaultBarnesHutMinNodes). Only while no thread iterates.
    void ReadMethodSettings();
    // The same settings directly (only while no thread iterates).
    void SetRepulsionMethod(RepulsionMethod method);
    void SetTheta(float theta);
    void SetBarnesHutMinNodes(unsigned long long count);
    RepulsionMethod GetRepulsionMethod() const { return method.load(std::memory_order_relaxed); }
    float GetTheta() const { return barnesHutTheta.load(std::memory_order_relaxed); }
    // Whether the repulsion of the current graph is approximated (auto resolved by its size).
    bool UsesBarnesHut() const;
    // "exact" or "barnes-hut": the method UsesBarnesHut resolves to.
    const char *MethodName() const;
    // Bytes held by the layout's own working buffers (the graph not counted).
    std::size_t BufferBytes() const;

    static constexpr float DefaultTheta = 0.8f;
    // The largest "Layout.Thread.FrameWaitShare" taken: the layout keeps at least a
    // twentieth of the time however fast frames follow each other.
    static constexpr double MaxFrameWaitShare = 0.95;
    static constexpr unsigned long long DefaultBarnesHutMinNodes = 6000;
    // Size factor (K), flexibility (share of a step kept as velocity), an unused integer and
    // the 400 cut-off switch. Without a graph it prints the missing-graph message.
    void SetParameters(float sizeFactor, float flexibility, int animationSpeed,
                       bool useMaxDistance);

    // Called on the layout thread after every iteration the loop runs.
    using IterationHook = std::function<void()>;

    // The layout loop: iterates while running and not frozen, idles in 100 ms sleeps while
    // paused or converged, and returns only after RequestStop (or at once without a graph,
    // after printing the missing-graph message). An iteration that moved nothing marks the
    // graph converged, unless a wake-up reason came while it ran (it did not see what woke
    // the layout). afterIteration, when given, runs after each iteration; whenStill, when
    // given, runs after an iteration that moved nothing, before that decision (for tests
    // that need a wake-up to come exactly then).
    void RunIterations(const IterationHook &afterIteration = IterationHook(),
                       const IterationHook &whenStill = IterationHook());

    // One iteration; returns whether any node moved (true also when a pause or stop came
    // during it: nothing moved then, and the graph must not be marked converged).
    // While no ordinary node is fixed and there is no meta node, the mean of the ordinary
    // nodes' positions stays where the iteration found it (every node is shifted by the net
    // translation the movement rules would add); with such anchors only the rules move nodes.
    // Normally called by RunIterations; public for tests and benchmarks.
    bool Iterate();
    // Moves the node by its force times alpha: a movement of 0.05 or less is dropped (and
    // the velocity reset), one longer than 30 is cut to 5, then the carried velocity is added.
    // Returns whether the node moved. A non-finite movement counts as none.
    bool ApplyForces(Data::Node *node);

    // The longest step a node took in the last iteration (0 when nothing moved); infinite
    // after an iteration a pause or stop cut short, and before the first one.
    float GetLargestMovement() const { return largestMovement.load(std::memory_order_relaxed); }
    // The layout positions of the ordinary nodes the last iteration moved, in its order.
    // Layout thread only (the node list is the iteration's own).
    void GetPositions(std::vector<osg::Vec3f> &out) const;

    void Pause();
    // Only with a graph: recomputes K, clears frozen, runs again.
    void Resume();
    // Restarts a converged layout unless it is paused (only with a graph).
    void WakeUp();
    // Counts every wake-up reason (wake-up, resume, pause, new parameters, stop request).
    unsigned long long GetWakeCount();
    // Marks the graph converged, so the loop idles, unless a wake-up reason came after the
    // count seen was taken; returns whether it did. Layout thread only.
    bool RestUnlessWoken(unsigned long long seen);
    // True while the loop iterates or idles converged; false once it has noticed a pause.
    bool IsIterating() const { return iterating.load(); }
    bool IsPaused() const { return state.load() != 0; }

    void SetAlpha(float value) { alpha.store(value, std::memory_order_relaxed); }
    float GetAlpha() const { return alpha.load(std::memory_order_relaxed); }

    // Makes RunIterations return soon, also from an idle sleep, and abandons a running
    // iteration (which then moves nothing). Stays in force until ClearStopRequest.
    void RequestStop();
    void ClearStopRequest();
    bool IsStopRequested() const { return stopRequested.load(std::memory_order_acquire); }
    // Waits up to the given time, returning early (with false) when a stop is requested.
    bool SleepUnlessStopped(std::chrono::milliseconds duration);

    // Threads sharing the repulsion, the layout thread included; 0 means as many as the
    // graph's size is worth (AutomaticThreadCount). Results do not depend on it.
    void SetThreadCount(unsigned count);
    // The number set, or for 0 the CPUs the process may use.
    unsigned GetThreadCount() const;
    // The threads the last iteration's repulsion ran on, the layout thread included (0
    // before the first iteration).
    unsigned GetThreadsInUse() const { return threadsInUse.load(std::memory_order_relaxed); }
    // Threads worth using for an iteration over the given number of ordinary nodes: one
    // while one core does the iteration in a fraction of a millisecond, more as the work
    // grows, at most the usable CPUs less one for drawing. The exact sum's work is the
    // unordered pairs; the approximation's grows about with the nodes, and it is shared only
    // from the size where threads make it faster at all.
    static unsigned AutomaticThreadCount(std::size_t nodeCount, bool barnesHut = false);

    // Wall-clock seconds the last whole iteration spent in its passes: finding the nodes
    // and the threads, taking the positions, the repulsion (with the meta nodes' forces),
    // the attraction, the movement and keeping the centre. Layout thread only.
    struct PassTimes
    {
        double setup = 0.0;
        double positions = 0.0;
        double repulsion = 0.0;
        double attraction = 0.0;
        double movement = 0.0;
        double centre = 0.0;
    };
    const PassTimes &GetPassTimes() const { return passTimes; }

    Data::Graph *GetGraph() const { return graph; }
    double GetOptimalDistance() const { return optimalDistance.load(std::memory_order_relaxed); }

private:
    // Where an end node of an edge lives in this iteration's arrays.
    struct EndRef
    {
        int index = -1;
        bool meta = false;
    };
    struct EdgeRef
    {
        EndRef src;
        EndRef dst;
    };

    static osg::Vec3f RandomPosition();
    double ComputeOptimalDistance() const;
    void RefreshIndexes();
    void TakePositions();
    static bool TakeTask(void *context, std::size_t unit);
    // The sums of one unit's positions into unitSums, and the centre from them.
    void SumUnit(std::size_t unit);
    osg::Vec3d CentreOfUnits() const;
    void KeepCentre(const osg::Vec3d &anchor);
    // The movement rules of ApplyForces for the given force; the new position goes to
    // position when the node moves. Touches only the node and largest.
    bool MoveNode(Data::Node *node, const osg::Vec3f &force, float alphaValue,
                  float flexibilityValue, float &largest, osg::Vec3f &position) const;
    static bool MoveTask(void *context, std::size_t unit);
    // Marks the units holding a row whose repulsion came out non-finite.
    static bool ScanTask(void *context, std::size_t unit);
    static bool ShiftTask(void *context, std::size_t unit);
    void AddMetaRepulsion(float k2, bool useCutOff);
    void AddMetaAttraction(double k);
    bool AddOrdinaryRepulsion(float k2, bool useCutOff);
    void AddCoincidentRepulsion(std::size_t row, float k2, bool useCutOff);
    void AddEdgeAttraction(double k);
    void AddIncidentAttraction(std::size_t first, std::size_t last);
    static bool AttractionTask(void *context, std::size_t unit);
    // The attraction of nodes whose exact repulsion is whole, run within the exact sum.
    static void WholeAttractionTask(void *context, std::size_t first, std::size_t last);
    bool ShouldAbandon() const;
    // Whether the layout's threads go on past a closed frame gate: after a pause or a stop
    // request, whoever waits for the iteration must not wait for frames as well.
    static bool ReleasesGate(const void *self);
    void Notify();

    Data::Graph *graph = nullptr;
    std::atomic<float> alpha{0.005f};
    const float minMovement = 0.05f;
    const float maxMovement = 30.0f;
    const float maxDistance = 400.0f;
    // Written by SetParameters (no thread iterating) and read by the layout thread; Resume
    // recomputes K from the GUI thread while the loop runs, hence atomics.
    std::atomic<float> flexibility{0.0f};
    std::atomic<float> sizeFactor{0.0f};
    std::atomic<double> optimalDistance{0.0};
    // 0 = running, 1 = paused. state and iterating are sequentially consistent: the pause
    // handshake relies on it (see RunIterations).
    std::atomic<int> state{0};
    std::atomic<bool> useMaxDistance{false};
    std::atomic<bool> keepRunning{true};
    std::atomic<bool> iterating{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<unsigned> threadCount{0};
    std::atomic<RepulsionMethod> method{RepulsionMethod::Exact};
    std::atomic<float> barnesHutTheta{DefaultTheta};
    std::atomic<unsigned long long> barnesHutMinNodes{DefaultBarnesHutMinNodes};
    std::atomic<unsigned> threadsInUse{0};
    std::atomic<float> largestMovement;
    // Layout thread only: the longest step of the iteration running.
    float iterationLargest = 0.0f;

    // Sleeps of the loop end early on a stop request or when the layout is resumed or woken.
    std::mutex sleepMutex;
    std::condition_variable sleepWake;
    // guarded by sleepMutex; bumped by every wake-up reason
    unsigned long long wakeCount = 0;

    // Working buffers of the layout thread, grown when the graph grows and reused by every
    // iteration. The node lists follow the maps' ascending id order.
    Data::Graph *indexedGraph = nullptr;
    qulonglong indexedVersion = 0;
    bool indexesValid = false;
    std::vector<Data::Node *> nodes;
    std::vector<Data::Node *> metaNodes;
    // The ordinary edges by node: for node i, the other ends of its edges (self-loops and
    // edges to meta nodes left out) are incident[incidentStart[i] .. incidentStart[i + 1]),
    // in the edges' id order, so each node sums its own pulls in the order a walk over the
    // edges would add them.
    std::vector<std::uint32_t> incidentStart;
    std::vector<std::uint32_t> incident;
    std::vector<EdgeRef> metaEdges;
    // Ordinary positions and forces, padded to whole kernel blocks.
    std::vector<float> posX, posY, posZ;
    std::vector<float> forceX, forceY, forceZ;
    // The same positions as x, y, z and one unused float per node: an edge's other end is
    // anywhere in the arrays, and one cache line then holds all of it.
    std::vector<float> packed;
    // The forces before repulsion, for rows that must be recomputed.
    std::vector<float> baseX, baseY, baseZ;
    std::vector<float> metaX, metaY, metaZ;
    std::vector<float> metaForceX, metaForceY, metaForceZ;
    std::size_t nodeCount = 0;
    std::size_t metaCount = 0;
    bool anyFixed = false;
    // The centre of the ordinary nodes that the iterations keep (while nothing anchors the
    // graph), and the centre the last iteration left; positions found elsewhere than there
    // were changed from outside and give a new anchor.
    bool keepCentre = false;
    bool centreValid = false;
    osg::Vec3d centreAnchor;
    osg::Vec3d centreLeft;
    osg::Vec3d centreShift;
    // Per unit of the position passes: sums of x, y and z, and whether a node is fixed.
    std::vector<double> unitSums;
    std::vector<char> unitFixed;
    // Whether baseX, baseY, baseZ hold this iteration's forces before repulsion (else zero).
    bool baseValid = false;
    // Per unit of the scan (or block of the exact sum): whether a row's repulsion came out
    // non-finite.
    std::vector<char> unitNonFinite;
    // Per unit of the movement pass: the longest step and whether a node moved.
    std::vector<float> unitLargest;
    std::vector<char> unitMoved;
    double attractionK = 0.0;
    PassTimes passTimes;
    std::unique_ptr<WorkerPool> pool;
    std::unique_ptr<BarnesHutTree> tree;
    std::unique_ptr<PairRepulsion> pairs;
};

} // namespace Layout
