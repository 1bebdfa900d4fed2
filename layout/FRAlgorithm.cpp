#include "layout/FRAlgorithm.h"

#include "app/ConfigStore.h"
#include "app/UsableCpus.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "layout/BarnesHutTree.h"
#include "layout/FrameGate.h"
#include "layout/NodeIndex.h"
#include "layout/PairRepulsion.h"
#include "layout/RepulsionKernel.h"
#include "layout/WorkerPool.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

namespace Layout {

namespace {

// See AutomaticThreadCount.
constexpr std::size_t BarnesHutSharedNodes = 3000;
constexpr double BarnesHutNodesPerThread = 250.0;

const char *const noGraphMessage = "Nenastaveny graf. Pouzi metodu SetGraph(Data::Graph graph).";

// One draw of the C library generator in the range 0 .. 32767 that the layout's formulas
// expect. glibc's generator goes up to 2^31 - 1; taking the value modulo 32768 gives the same
// numbers as a 15-bit generator would and keeps start positions inside radius 300.
int draw15()
{
    return std::rand() % 32768;
}

// Nodes per work unit of the edge attraction: small enough for every thread to have a few
// at 20,000 nodes (each node sums its own pulls, so results do not depend on it).
constexpr std::size_t attractionUnit = 256;
// Nodes per work unit of the passes that take, sum and shift positions; a fixed size, so
// the centre is summed the same way for every number of threads, and small enough that
// 20,000 nodes keep every thread busy (the passes cost about a twentieth of an iteration
// there on one thread, and as units of 16,384 nodes they ran on two threads).
constexpr std::size_t nodeUnit = 512;

using PassClock = std::chrono::steady_clock;

double secondsSince(PassClock::time_point &since)
{
    const PassClock::time_point now = PassClock::now();
    const double seconds = std::chrono::duration<double>(now - since).count();
    since = now;
    return seconds;
}

bool isFinite(float x, float y, float z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// The push on u from v (added to f): K^2 (u - v) / d^2, which is K^2 / d along the unit vector
// from v to u. Coincident nodes take the direction from a random whole offset of v (0 to 9 on
// each axis, three draws of the C generator); an offset of zero on all three axes would leave
// no direction, so v is then moved one unit along x, away from u for the earlier node of the
// pair and towards it for the later one, which pushes the two apart. A pair that still
// coincides (positions too large for the offset to show) adds nothing.
void addPairRepulsion(float ux, float uy, float uz, float vx, float vy, float vz, float k2,
                      bool useCutOff, float maxDistance2, bool uFirst, float &fx, float &fy,
                      float &fz)
{
    float dx = ux - vx;
    float dy = uy - vy;
    float dz = uz - vz;
    float d2 = dx * dx + dy * dy + dz * dz;
    if (useCutOff && d2 > maxDistance2)
        return;
    if (d2 == 0.0f) {
        float ox = float(std::rand() % 10);
        const float oy = float(std::rand() % 10);
        const float oz = float(std::rand() % 10);
        if (ox == 0.0f && oy == 0.0f && oz == 0.0f)
            ox = uFirst ? 1.0f : -1.0f;
        dx = ux - (vx + ox);
        dy = uy - (vy + oy);
        dz = uz - (vz + oz);
        d2 = dx * dx + dy * dy + dz * dz;
        if (d2 == 0.0f)
            return;
    }
    const float w = k2 / d2;
    fx += w * dx;
    fy += w * dy;
    fz += w * dz;
}

template <typename Map> void listNodes(const Map &map, std::vector<Data::Node *> &out)
{
    out.clear();
    out.reserve(std::size_t(map.size()));
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out.push_back(it.value().get());
}

} // namespace

FRAlgorithm::FRAlgorithm()
    : largestMovement(std::numeric_limits<float>::infinity())
{}

FRAlgorithm::~FRAlgorithm() = default;

void FRAlgorithm::SetGraph(Data::Graph *newGraph, StartPositions starts)
{
    keepRunning.store(true);
    graph = newGraph;
    indexesValid = false;
    ReadMethodSettings();
    if (!graph)
        return;
    if (starts == StartPositions::Random)
        GiveStartPositions(graph);
    graph->setFrozen(false);
}

void FRAlgorithm::ReadMethodSettings()
{
    const App::ConfigStore *config = App::ConfigStore::getInstance();
    const QString name = config->getValue(QStringLiteral("Layout.Algorithm.Method")).trimmed();
    RepulsionMethod chosen = RepulsionMethod::Exact;
    if (name == QLatin1String("barnes-hut"))
        chosen = RepulsionMethod::BarnesHut;
    else if (name == QLatin1String("auto"))
        chosen = RepulsionMethod::Auto;
    else if (!name.isEmpty() && name != QLatin1String("exact"))
        qDebug() << "[Layout::FRAlgorithm::ReadMethodSettings] Unknown Layout.Algorithm.Method"
                 << name << "- using exact.";
    SetRepulsionMethod(chosen);

    bool ok = false;
    const QString thetaText = config->getValue(QStringLiteral("Layout.Algorithm.Theta"));
    const float value = thetaText.toFloat(&ok);
    const bool usable = ok && value >= 0.0f && value <= 1.5f;
    if (!thetaText.isEmpty() && !usable)
        qDebug() << "[Layout::FRAlgorithm::ReadMethodSettings] Layout.Algorithm.Theta" << thetaText
                 << "is not a number from 0 to 1.5 - using" << DefaultTheta;
    SetTheta(usable ? value : DefaultTheta);

    const unsigned long long count =
        config->getValue(QStringLiteral("Layout.Algorithm.BarnesHutMinNodes")).toULongLong(&ok);
    SetBarnesHutMinNodes(ok ? count : DefaultBarnesHutMinNodes);
}

void FRAlgorithm::SetRepulsionMethod(RepulsionMethod value)
{
    method.store(value, std::memory_order_relaxed);
}

void FRAlgorithm::SetTheta(float value)
{
    // Above 1.5 a cell could be taken whole by a group it overlaps.
    barnesHutTheta.store(std::clamp(value, 0.0f, 1.5f), std::memory_order_relaxed);
}

void FRAlgorithm::SetBarnesHutMinNodes(unsigned long long count)
{
    barnesHutMinNodes.store(count, std::memory_order_relaxed);
}

bool FRAlgorithm::UsesBarnesHut() const
{
    switch (method.load(std::memory_order_relaxed)) {
    case RepulsionMethod::Exact:
        return false;
    case RepulsionMethod::BarnesHut:
        return true;
    case RepulsionMethod::Auto:
        break;
    }
    const unsigned long long n = graph ? (unsigned long long)graph->getNodes()->size() : 0;
    return n >= barnesHutMinNodes.load(std::memory_order_relaxed);
}

const char *FRAlgorithm::MethodName() const
{
    return UsesBarnesHut() ? "barnes-hut" : "exact";
}

std::size_t FRAlgorithm::BufferBytes() const
{
    std::size_t bytes = (nodes.capacity() + metaNodes.capacity()) * sizeof(Data::Node *)
                        + metaEdges.capacity() * sizeof(EdgeRef)
                        + (incidentStart.capacity() + incident.capacity()) * sizeof(std::uint32_t);
    for (const std::vector<float> *v :
         {&posX, &posY, &posZ, &forceX, &forceY, &forceZ, &baseX, &baseY, &baseZ, &metaX, &metaY,
          &metaZ, &metaForceX, &metaForceY, &metaForceZ, &packed})
        bytes += v->capacity() * sizeof(float);
    return bytes + (tree ? tree->memoryBytes() : 0) + (pairs ? pairs->memoryBytes() : 0);
}

void FRAlgorithm::SetParameters(float newSizeFactor, float newFlexibility, int animationSpeed,
                                bool newUseMaxDistance)
{
    Q_UNUSED(animationSpeed);
    sizeFactor.store(newSizeFactor, std::memory_order_relaxed);
    flexibility.store(newFlexibility, std::memory_order_relaxed);
    useMaxDistance.store(newUseMaxDistance, std::memory_order_relaxed);
    if (!graph) {
        std::cout << noGraphMessage << std::flush;
        return;
    }
    optimalDistance.store(ComputeOptimalDistance(), std::memory_order_relaxed);
    graph->setFrozen(false);
    Notify();
}

void FRAlgorithm::RunIterations(const IterationHook &afterIteration, const IterationHook &whenStill)
{
    if (!graph) {
        std::cout << noGraphMessage << std::flush;
        return;
    }
    iterating.store(true);
    if (!keepRunning.load())
        return;
    while (!IsStopRequested()) {
        if (state.load() != 0 || graph->isFrozen()) {
            SleepUnlessStopped(std::chrono::milliseconds(100));
            // Clearing the flag tells the pause handshake that no iteration runs any more;
            // everything the last iteration did happens before the GUI thread sees false.
            if (state.load() == 1 && IsIterating())
                iterating.store(false);
            continue;
        }
        // Set the flag, then look at the pause state again (both sequentially consistent):
        // a GUI thread that pauses and then sees the flag false can rely on no iteration
        // starting, even if it paused right after this loop saw the layout running.
        iterating.store(true);
        if (state.load() != 0)
            continue;
        // Taken before the iteration: a node unfixed or dragged while it ran was not seen by
        // it, and its stillness must not put the layout to rest over that wake-up.
        const unsigned long long wakes = GetWakeCount();
        if (!Iterate()) {
            if (whenStill)
                whenStill();
            RestUnlessWoken(wakes);
        }
        if (!keepRunning.load())
            return;
        if (afterIteration)
            afterIteration();
    }
    iterating.store(false);
}

bool FRAlgorithm::Iterate()
{
    const float unknown = std::numeric_limits<float>::infinity();
    largestMovement.store(unknown, std::memory_order_relaxed);
    if (!graph)
        return false;
    passTimes = PassTimes();
    PassClock::time_point passStart = PassClock::now();
    RefreshIndexes();
    if (nodeCount > 0) {
        const unsigned fixedCount = threadCount.load(std::memory_order_relaxed);
        const unsigned wanted =
            fixedCount > 0 ? fixedCount : AutomaticThreadCount(nodeCount, UsesBarnesHut());
        // The frame loop's workers come first: the layout's yield them the cores.
        App::ConfigStore *conf = App::ConfigStore::getInstance();
        const int niceness = conf->getValue(QStringLiteral("Layout.Thread.WorkerNice")).toInt();
        const bool idle = conf->getValue(QStringLiteral("Layout.Thread.WorkerIdle")).toInt() != 0;
        if (!pool || pool->size() != wanted || pool->getNiceness() != std::max(0, niceness)
            || pool->isIdleClass() != idle)
            pool = std::make_unique<WorkerPool>(wanted, niceness, idle);
        // While the view prepares a frame, the layout's threads wait between their units
        // (for at most the share of the time set), so the frame has every core; a pause or
        // stop lets them finish the iteration at once.
        bool ok = false;
        const double share =
            conf->getValue(QStringLiteral("Layout.Thread.FrameWaitShare")).toDouble(&ok);
        const bool gated = ok && share > 0.0 && std::isfinite(share);
        pool->setGate(gated ? &FrameGate::getInstance() : nullptr, &FRAlgorithm::ReleasesGate, this,
                      std::min(share, MaxFrameWaitShare));
        threadsInUse.store(wanted, std::memory_order_relaxed);
    }
    passTimes.setup = secondsSince(passStart);
    TakePositions();
    // Without anchors the forces sum to zero, but the movement rules do not (a cut step, a
    // dropped one, and the velocity carrying both on): the graph would wander off, by
    // thousands of units over a long run. The translation they add is taken out again, so
    // the centre stays where it was; any other change of the positions since the last
    // iteration (a new graph, a node added, a drag) sets a new centre to keep.
    const osg::Vec3d centre = CentreOfUnits();
    keepCentre = !anyFixed && metaCount == 0 && nodeCount > 0;
    if (!keepCentre || !centreValid || centre != centreLeft)
        centreAnchor = centre;
    centreValid = keepCentre;

    const double k = optimalDistance.load(std::memory_order_relaxed);
    const float k2 = float(k * k);
    const bool useCutOff = useMaxDistance.load(std::memory_order_relaxed);

    // The nodes' own forces were cleared by TakePositions; the padding rows are cleared here.
    std::fill(forceX.begin() + long(nodeCount), forceX.end(), 0.0f);
    std::fill(forceY.begin() + long(nodeCount), forceY.end(), 0.0f);
    std::fill(forceZ.begin() + long(nodeCount), forceZ.end(), 0.0f);
    std::fill(metaForceX.begin(), metaForceX.end(), 0.0f);
    std::fill(metaForceY.begin(), metaForceY.end(), 0.0f);
    std::fill(metaForceZ.begin(), metaForceZ.end(), 0.0f);

    passTimes.positions = secondsSince(passStart);
    AddMetaRepulsion(k2, useCutOff);
    AddMetaAttraction(k);
    attractionK = k;
    if (!AddOrdinaryRepulsion(k2, useCutOff))
        return true;
    passTimes.repulsion = secondsSince(passStart);
    // The exact sum adds the attraction itself, a block of nodes as soon as its repulsion is
    // whole, in the time its threads would otherwise wait for the last tiles.
    if (UsesBarnesHut())
        AddEdgeAttraction(k);
    passTimes.attraction = secondsSince(passStart);

    // No force handed on is ever infinite or NaN (only absurd positions or parameters could
    // make one).
    auto publish = [](Data::Node *node, float x, float y, float z) {
        node->setForce(isFinite(x, y, z) ? osg::Vec3f(x, y, z) : osg::Vec3f());
    };
    // The ordinary nodes' forces were handed on by AddIncidentAttraction.
    for (std::size_t i = 0; i < metaCount; ++i)
        publish(metaNodes[i], metaForceX[i], metaForceY[i], metaForceZ[i]);

    // A pause that came during the iteration discards its movement.
    if (state.load() == 1)
        return true;

    iterationLargest = 0.0f;
    bool moved = false;
    if (nodeCount > 0) {
        // The ordinary nodes move in units shared out over the workers; each unit keeps its
        // own largest step and whether it moved, and the sums of its new positions for the
        // centre, so nothing depends on which thread took which unit.
        const std::size_t units = (nodeCount + nodeUnit - 1) / nodeUnit;
        unitLargest.resize(units);
        unitMoved.resize(units);
        pool->run(units, &FRAlgorithm::MoveTask, this);
        for (std::size_t u = 0; u < units; ++u) {
            moved = moved || unitMoved[u] != 0;
            iterationLargest = std::max(iterationLargest, unitLargest[u]);
        }
    }
    for (std::size_t i = 0; i < metaCount; ++i) {
        if (!metaNodes[i]->isFixed())
            moved = ApplyForces(metaNodes[i]) || moved;
    }
    passTimes.movement = secondsSince(passStart);
    if (moved && keepCentre)
        KeepCentre(centreAnchor);
    else
        centreLeft = centre;
    passTimes.centre = secondsSince(passStart);
    largestMovement.store(iterationLargest, std::memory_order_relaxed);
    return moved;
}

bool FRAlgorithm::ApplyForces(Data::Node *node)
{
    osg::Vec3f position;
    return MoveNode(node, node->getForce(), alpha.load(std::memory_order_relaxed),
                    flexibility.load(std::memory_order_relaxed), iterationLargest, position);
}

bool FRAlgorithm::MoveNode(Data::Node *node, const osg::Vec3f &force, float alphaValue,
                           float flexibilityValue, float &largest, osg::Vec3f &position) const
{
    osg::Vec3f movement = force * alphaValue;
    const float length = movement.length();
    if (!std::isfinite(length) || length <= minMovement) {
        node->setVelocity(osg::Vec3f());
        return false;
    }
    if (length > maxMovement) {
        movement.normalize();
        movement *= 5.0f;
    }
    movement += node->getVelocity();
    position = node->getTargetPosition() + movement;
    node->setTargetPosition(position);
    largest = std::max(largest, movement.length());
    node->setVelocity(movement * flexibilityValue);
    return true;
}

bool FRAlgorithm::MoveTask(void *context, std::size_t unit)
{
    FRAlgorithm *self = static_cast<FRAlgorithm *>(context);
    const std::size_t first = unit * nodeUnit;
    const std::size_t last = std::min(self->nodeCount, first + nodeUnit);
    const float alphaValue = self->alpha.load(std::memory_order_relaxed);
    const float flexibilityValue = self->flexibility.load(std::memory_order_relaxed);
    float largest = 0.0f;
    bool moved = false;
    for (std::size_t i = first; i < last; ++i) {
        Data::Node *node = self->nodes[i];
        if (node->isFixed())
            continue;
        // The force AddIncidentAttraction handed on (a non-finite one as none).
        const float fx = self->forceX[i];
        const float fy = self->forceY[i];
        const float fz = self->forceZ[i];
        const osg::Vec3f force = isFinite(fx, fy, fz) ? osg::Vec3f(fx, fy, fz) : osg::Vec3f();
        osg::Vec3f position;
        if (!self->MoveNode(node, force, alphaValue, flexibilityValue, largest, position))
            continue;
        moved = true;
        // The position arrays follow the nodes, ready for the centre.
        self->posX[i] = position.x();
        self->posY[i] = position.y();
        self->posZ[i] = position.z();
    }
    self->unitLargest[unit] = largest;
    self->unitMoved[unit] = moved ? 1 : 0;
    self->SumUnit(unit);
    return true;
}

void FRAlgorithm::Pause()
{
    state.store(1);
    Notify();
    // Threads waiting for a frame to end finish the iteration now.
    FrameGate::getInstance().wakeWaiters();
}

void FRAlgorithm::Resume()
{
    if (!graph)
        return;
    optimalDistance.store(ComputeOptimalDistance(), std::memory_order_relaxed);
    graph->setFrozen(false);
    state.store(0);
    keepRunning.store(true);
    Notify();
}

void FRAlgorithm::WakeUp()
{
    // Counted first, so a rest decided from movements measured before this wake-up is
    // refused (RestUnlessWoken), and a rest already taken is seen frozen below.
    Notify();
    if (!graph || state.load() != 0 || !graph->isFrozen())
        return;
    graph->setFrozen(false);
    Notify();
}

void FRAlgorithm::GetPositions(std::vector<osg::Vec3f> &out) const
{
    out.resize(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        out[i] = nodes[i]->getTargetPosition();
}

unsigned long long FRAlgorithm::GetWakeCount()
{
    std::lock_guard<std::mutex> lock(sleepMutex);
    return wakeCount;
}

bool FRAlgorithm::RestUnlessWoken(unsigned long long seen)
{
    std::lock_guard<std::mutex> lock(sleepMutex);
    if (!graph || wakeCount != seen)
        return false;
    graph->setFrozen(true);
    return true;
}

void FRAlgorithm::RequestStop()
{
    stopRequested.store(true, std::memory_order_release);
    Notify();
    FrameGate::getInstance().wakeWaiters();
}

void FRAlgorithm::ClearStopRequest()
{
    stopRequested.store(false, std::memory_order_release);
}

bool FRAlgorithm::SleepUnlessStopped(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(sleepMutex);
    const unsigned long long seen = wakeCount;
    sleepWake.wait_for(lock, duration, [&] { return IsStopRequested() || wakeCount != seen; });
    return !IsStopRequested();
}

void FRAlgorithm::Notify()
{
    {
        std::lock_guard<std::mutex> lock(sleepMutex);
        ++wakeCount;
    }
    sleepWake.notify_all();
}

void FRAlgorithm::SetThreadCount(unsigned count)
{
    threadCount.store(count, std::memory_order_relaxed);
}

unsigned FRAlgorithm::GetThreadCount() const
{
    const unsigned count = threadCount.load(std::memory_order_relaxed);
    if (count > 0)
        return count;
    return App::usableCpuCount();
}

unsigned FRAlgorithm::AutomaticThreadCount(std::size_t count, bool barnesHut)
{
    // About a third of a millisecond of work for one core of this kind (an unordered pair of
    // the exact sum costs about 350 ps): below that, waking workers costs more than sharing
    // saves.
    constexpr double PairsPerThread = 1 << 20;
    const unsigned cpus = App::usableCpuCount();
    // The GUI thread draws what the layout computes; on a machine with cores to spare it
    // keeps one of them.
    const unsigned most = cpus >= 4 ? cpus - 1 : cpus;
    const double n = double(count);
    double wanted = std::ceil(n * (n - 1.0) / 2.0 / PairsPerThread);
    if (barnesHut) {
        // The tree is built and walked in passes that each wake the workers: below
        // BarnesHutSharedNodes nodes one thread was faster than any number, and above it
        // about every BarnesHutNodesPerThread nodes keep one more thread busy (on an idle
        // machine 15 threads took 1.1 ms at 4,000 nodes where one took 2.5 ms).
        wanted = count < BarnesHutSharedNodes ? 1.0 : std::ceil(n / BarnesHutNodesPerThread);
    }
    return unsigned(std::clamp(wanted, 1.0, double(most)));
}

void FRAlgorithm::GiveStartPositions(Data::Graph *target)
{
    if (!target)
        return;
    const Data::Graph::NodeMap &map = *target->getNodes();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // A node placed by the file it was read from starts where the file put it.
        if (!it.value()->isFixed() && !it.value()->hasStartPosition())
            it.value()->setTargetPosition(RandomPosition());
    }
    target->setFrozen(false);
}

osg::Vec3f FRAlgorithm::RandomPosition()
{
    const double halfCircle = std::acos(-1.0);
    // Each value is the second of two draws; the first is discarded.
    auto value = [] {
        draw15();
        return draw15() / 32767.0;
    };
    const double a = value();
    const double b = value();
    const double c = value();
    const double r = a * 300.0;
    const double phi = b * 2.0 * halfCircle;
    const double theta = c * 2.0 * halfCircle;
    return osg::Vec3f(float(r * std::sin(phi)), float(r * std::cos(phi) * std::cos(theta)),
                      float(r * std::cos(phi) * std::sin(theta)));
}

double FRAlgorithm::ComputeOptimalDistance() const
{
    return sizeFactor.load(std::memory_order_relaxed);
}

void FRAlgorithm::RefreshIndexes()
{
    const qulonglong version = graph->getStructureVersion();
    if (indexesValid && indexedGraph == graph && indexedVersion == version)
        return;
    listNodes(*graph->getNodes(), nodes);
    listNodes(*graph->getMetaNodes(), metaNodes);
    nodeCount = nodes.size();
    metaCount = metaNodes.size();

    const NodeIndex ordinaryIndex(nodes);
    const NodeIndex metaIndex(metaNodes);
    auto locate = [&](const osg::ref_ptr<Data::Node> &node) {
        EndRef ref;
        if (!node)
            return ref;
        ref.index = ordinaryIndex.find(node.get());
        if (ref.index < 0) {
            ref.index = metaIndex.find(node.get());
            ref.meta = ref.index >= 0;
        }
        return ref;
    };
    auto listEdges = [&](const Data::Graph::EdgeMap &map, std::vector<EdgeRef> &out) {
        out.clear();
        out.reserve(std::size_t(map.size()));
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const Data::Edge *edge = it.value().get();
            out.push_back(EdgeRef{locate(edge->getSrcNode()), locate(edge->getDstNode())});
        }
    };
    {
        // Only while the structure changes: a temporary list is fine here.
        std::vector<EdgeRef> ordinary;
        listEdges(*graph->getEdges(), ordinary);
        auto usable = [](const EdgeRef &e) {
            return e.src.index >= 0 && e.dst.index >= 0 && !e.src.meta && !e.dst.meta
                   && e.src.index != e.dst.index;
        };
        incidentStart.assign(nodeCount + 1, 0);
        for (const EdgeRef &e : ordinary) {
            if (!usable(e))
                continue;
            ++incidentStart[std::size_t(e.src.index) + 1];
            ++incidentStart[std::size_t(e.dst.index) + 1];
        }
        for (std::size_t i = 0; i < nodeCount; ++i)
            incidentStart[i + 1] += incidentStart[i];
        incident.assign(incidentStart[nodeCount], 0);
        std::vector<std::uint32_t> next(incidentStart.begin(), incidentStart.end() - 1);
        for (const EdgeRef &e : ordinary) {
            if (!usable(e))
                continue;
            incident[next[std::size_t(e.src.index)]++] = std::uint32_t(e.dst.index);
            incident[next[std::size_t(e.dst.index)]++] = std::uint32_t(e.src.index);
        }
    }
    listEdges(*graph->getMetaEdges(), metaEdges);

    const std::size_t blocks =
        (nodeCount + RepulsionKernel::BlockRows - 1) / RepulsionKernel::BlockRows;
    const std::size_t padded = blocks * RepulsionKernel::BlockRows;
    // Padding rows are never columns and their sums are not used.
    for (std::vector<float> *v : {&posX, &posY, &posZ, &forceX, &forceY, &forceZ})
        v->resize(padded);
    // The forces before repulsion are kept only where meta edges make them non-zero.
    for (std::vector<float> *v : {&baseX, &baseY, &baseZ}) {
        v->resize(metaEdges.empty() ? 0 : padded);
        v->shrink_to_fit();
    }
    for (std::vector<float> *v : {&metaX, &metaY, &metaZ, &metaForceX, &metaForceY, &metaForceZ})
        v->resize(metaCount);
    packed.resize(4 * nodeCount);

    indexedGraph = graph;
    indexedVersion = version;
    indexesValid = true;
}

void FRAlgorithm::TakePositions()
{
    anyFixed = false;
    if (nodeCount > 0) {
        const std::size_t units = (nodeCount + nodeUnit - 1) / nodeUnit;
        unitSums.resize(units * 3);
        unitFixed.resize(units);
        pool->run(units, &FRAlgorithm::TakeTask, this);
        for (std::size_t u = 0; u < units; ++u)
            anyFixed = anyFixed || unitFixed[u] != 0;
    }
    for (std::size_t i = 0; i < metaCount; ++i) {
        const osg::Vec3f p = metaNodes[i]->getTargetPosition();
        metaX[i] = p.x();
        metaY[i] = p.y();
        metaZ[i] = p.z();
    }
}

bool FRAlgorithm::TakeTask(void *context, std::size_t unit)
{
    FRAlgorithm *self = static_cast<FRAlgorithm *>(context);
    const std::size_t first = unit * nodeUnit;
    const std::size_t last = std::min(self->nodeCount, first + nodeUnit);
    bool fixed = false;
    for (std::size_t i = first; i < last; ++i) {
        const Data::Node *node = self->nodes[i];
        const osg::Vec3f p = node->getTargetPosition();
        self->posX[i] = p.x();
        self->posY[i] = p.y();
        self->posZ[i] = p.z();
        self->forceX[i] = 0.0f;
        self->forceY[i] = 0.0f;
        self->forceZ[i] = 0.0f;
        float *packed = self->packed.data() + 4 * i;
        packed[0] = p.x();
        packed[1] = p.y();
        packed[2] = p.z();
        fixed = fixed || node->isFixed();
    }
    self->unitFixed[unit] = fixed ? 1 : 0;
    self->SumUnit(unit);
    return true;
}

void FRAlgorithm::SumUnit(std::size_t unit)
{
    const std::size_t first = unit * nodeUnit;
    const std::size_t last = std::min(nodeCount, first + nodeUnit);
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        x += double(posX[i]);
        y += double(posY[i]);
        z += double(posZ[i]);
    }
    unitSums[unit * 3] = x;
    unitSums[unit * 3 + 1] = y;
    unitSums[unit * 3 + 2] = z;
}

osg::Vec3d FRAlgorithm::CentreOfUnits() const
{
    // Summed in double, by units of a fixed size and then in unit order: the same positions
    // always give the same centre, whatever the number of threads.
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    const std::size_t units = nodeCount > 0 ? (nodeCount + nodeUnit - 1) / nodeUnit : 0;
    for (std::size_t u = 0; u < units; ++u) {
        x += unitSums[u * 3];
        y += unitSums[u * 3 + 1];
        z += unitSums[u * 3 + 2];
    }
    const double n = nodeCount > 0 ? double(nodeCount) : 1.0;
    return osg::Vec3d(x / n, y / n, z / n);
}

void FRAlgorithm::KeepCentre(const osg::Vec3d &anchor)
{
    // The position arrays and the units' sums hold the moved positions (MoveTask).
    const std::size_t units = (nodeCount + nodeUnit - 1) / nodeUnit;
    // One shift of every node, rounded once. What rounding leaves is not carried on: the
    // next iteration aims at the same anchor again, so it cannot add up.
    centreShift = anchor - CentreOfUnits();
    if (centreShift != osg::Vec3d())
        pool->run(units, &FRAlgorithm::ShiftTask, this);
    centreLeft = CentreOfUnits();
}

bool FRAlgorithm::ShiftTask(void *context, std::size_t unit)
{
    FRAlgorithm *self = static_cast<FRAlgorithm *>(context);
    const std::size_t first = unit * nodeUnit;
    const std::size_t last = std::min(self->nodeCount, first + nodeUnit);
    const osg::Vec3d shift = self->centreShift;
    for (std::size_t i = first; i < last; ++i) {
        // From the node itself, which equals the arrays unless it was moved from outside
        // while this iteration ran (a drag): that move is kept, shifted like the others.
        const osg::Vec3f p = self->nodes[i]->getTargetPosition();
        self->posX[i] = float(double(p.x()) + shift.x());
        self->posY[i] = float(double(p.y()) + shift.y());
        self->posZ[i] = float(double(p.z()) + shift.z());
        self->nodes[i]->setTargetPosition(osg::Vec3f(self->posX[i], self->posY[i], self->posZ[i]));
    }
    self->SumUnit(unit);
    return true;
}

void FRAlgorithm::AddMetaRepulsion(float k2, bool useCutOff)
{
    const float maxDistance2 = maxDistance * maxDistance;
    for (std::size_t u = 0; u < metaCount; ++u) {
        for (std::size_t v = 0; v < metaCount; ++v) {
            if (v == u)
                continue;
            addPairRepulsion(metaX[u], metaY[u], metaZ[u], metaX[v], metaY[v], metaZ[v], k2,
                             useCutOff, maxDistance2, u < v, metaForceX[u], metaForceY[u],
                             metaForceZ[u]);
        }
    }
}

void FRAlgorithm::AddMetaAttraction(double k)
{
    // a is pulled towards b; b is untouched.
    auto pull = [&](const EndRef &a, const EndRef &b) {
        if (a.index < 0)
            return;
        const std::size_t i = std::size_t(a.index);
        const std::size_t j = std::size_t(b.index);
        const osg::Vec3f pa = a.meta ? osg::Vec3f(metaX[i], metaY[i], metaZ[i])
                                     : osg::Vec3f(posX[i], posY[i], posZ[i]);
        const osg::Vec3f pb(metaX[j], metaY[j], metaZ[j]);
        osg::Vec3f direction = pb - pa;
        const double d = direction.length();
        if (d == 0.0)
            return;
        direction.normalize();
        const osg::Vec3f vector = direction * float(d * d / k);
        float *fx = a.meta ? metaForceX.data() : forceX.data();
        float *fy = a.meta ? metaForceY.data() : forceY.data();
        float *fz = a.meta ? metaForceZ.data() : forceZ.data();
        fx[i] += vector.x();
        fy[i] += vector.y();
        fz[i] += vector.z();
    };
    for (const EdgeRef &edge : metaEdges) {
        if (edge.src.meta)
            pull(edge.dst, edge.src);
        if (edge.dst.meta)
            pull(edge.src, edge.dst);
    }
}

bool FRAlgorithm::AddOrdinaryRepulsion(float k2, bool useCutOff)
{
    if (nodeCount == 0)
        return true;
    // Only meta edges add to the ordinary nodes' forces before the repulsion; without them
    // the forces a recomputed row starts from are zero.
    baseValid = !metaEdges.empty();
    if (baseValid) {
        std::copy(forceX.begin(), forceX.begin() + long(nodeCount), baseX.begin());
        std::copy(forceY.begin(), forceY.begin() + long(nodeCount), baseY.begin());
        std::copy(forceZ.begin(), forceZ.begin() + long(nodeCount), baseZ.begin());
    }

    if (UsesBarnesHut()) {
        if (!tree)
            tree = std::make_unique<BarnesHutTree>();
        BarnesHutTree::Input in;
        in.x = posX.data();
        in.y = posY.data();
        in.z = posZ.data();
        in.count = nodeCount;
        in.k2 = k2;
        in.theta = barnesHutTheta.load(std::memory_order_relaxed);
        in.maxDistance2 = maxDistance * maxDistance;
        in.useMaxDistance = useCutOff;
        in.shouldStop = [](const void *self) {
            return static_cast<const FRAlgorithm *>(self)->ShouldAbandon();
        };
        in.stopContext = this;
        if (!tree->addRepulsion(*pool, in, forceX.data(), forceY.data(), forceZ.data()))
            return false;
    } else {
        if (!pairs)
            pairs = std::make_unique<PairRepulsion>();
        pairs->setWholeTask(&FRAlgorithm::WholeAttractionTask, this, attractionUnit);
        RepulsionKernel::Input in;
        in.x = posX.data();
        in.y = posY.data();
        in.z = posZ.data();
        in.count = nodeCount;
        in.k2 = k2;
        in.maxDistance2 = maxDistance * maxDistance;
        in.useMaxDistance = useCutOff;
        auto stop = [](const void *self) {
            return static_cast<const FRAlgorithm *>(self)->ShouldAbandon();
        };
        if (!pairs->add(*pool, in, forceX.data(), forceY.data(), forceZ.data(), stop, this))
            return false;
    }

    // Rows that met a coincident node are done again, serially and in ascending order, with
    // the exact rule; so the random offsets are drawn in the same order whatever the number
    // of threads. The exact sum marks the blocks that hold them as it completes each; for
    // the approximation the workers look for them, a unit each.
    std::size_t unit = nodeUnit;
    std::size_t units = (nodeCount + nodeUnit - 1) / nodeUnit;
    if (UsesBarnesHut()) {
        unitNonFinite.resize(units);
        pool->run(units, &FRAlgorithm::ScanTask, this);
    } else {
        unit = PairRepulsion::blockRows(nodeCount);
        units = (nodeCount + unit - 1) / unit;
        unitNonFinite.resize(units);
        for (std::size_t u = 0; u < units; ++u)
            unitNonFinite[u] = pairs->hasNonFinite(u) ? 1 : 0;
    }
    for (std::size_t u = 0; u < units; ++u) {
        if (!unitNonFinite[u])
            continue;
        const std::size_t last = std::min(nodeCount, (u + 1) * unit);
        for (std::size_t i = u * unit; i < last; ++i) {
            if (!isFinite(forceX[i], forceY[i], forceZ[i]))
                AddCoincidentRepulsion(i, k2, useCutOff);
        }
    }
    if (!UsesBarnesHut()) {
        // The exact sum left the attraction of these blocks undone.
        for (std::size_t u = 0; u < units; ++u) {
            if (unitNonFinite[u])
                AddIncidentAttraction(u * unit, std::min(nodeCount, (u + 1) * unit));
        }
    }
    return true;
}

bool FRAlgorithm::ScanTask(void *context, std::size_t unit)
{
    FRAlgorithm *self = static_cast<FRAlgorithm *>(context);
    const std::size_t first = unit * nodeUnit;
    const std::size_t last = std::min(self->nodeCount, first + nodeUnit);
    bool found = false;
    for (std::size_t i = first; i < last && !found; ++i)
        found = !isFinite(self->forceX[i], self->forceY[i], self->forceZ[i]);
    self->unitNonFinite[unit] = found ? 1 : 0;
    return true;
}

void FRAlgorithm::AddCoincidentRepulsion(std::size_t row, float k2, bool useCutOff)
{
    const float maxDistance2 = maxDistance * maxDistance;
    float fx = baseValid ? baseX[row] : 0.0f;
    float fy = baseValid ? baseY[row] : 0.0f;
    float fz = baseValid ? baseZ[row] : 0.0f;
    for (std::size_t j = 0; j < nodeCount; ++j) {
        if (j == row)
            continue;
        addPairRepulsion(posX[row], posY[row], posZ[row], posX[j], posY[j], posZ[j], k2, useCutOff,
                         maxDistance2, row < j, fx, fy, fz);
    }
    forceX[row] = fx;
    forceY[row] = fy;
    forceZ[row] = fz;
}

void FRAlgorithm::WholeAttractionTask(void *context, std::size_t first, std::size_t last)
{
    static_cast<FRAlgorithm *>(context)->AddIncidentAttraction(first, last);
}

void FRAlgorithm::AddEdgeAttraction(double k)
{
    if (nodeCount == 0)
        return;
    attractionK = k;
    // Each node adds its own pulls, so nodes can be shared out; the units do not depend on
    // the number of threads and nothing is abandoned here.
    const std::size_t units = (nodeCount + attractionUnit - 1) / attractionUnit;
    pool->run(units, &FRAlgorithm::AttractionTask, this);
}

bool FRAlgorithm::AttractionTask(void *context, std::size_t unit)
{
    FRAlgorithm *self = static_cast<FRAlgorithm *>(context);
    const std::size_t first = unit * attractionUnit;
    self->AddIncidentAttraction(first, std::min(self->nodeCount, first + attractionUnit));
    return true;
}

void FRAlgorithm::AddIncidentAttraction(std::size_t first, std::size_t last)
{
    // For an edge from u to v, u gains normalised (v - u) d^2 / K and v loses the same; v's
    // share computed from its own side, normalised (u - v) d^2 / K, is exactly that negated.
    const double k = attractionK;
    for (std::size_t u = first; u < last; ++u) {
        const osg::Vec3f pu(posX[u], posY[u], posZ[u]);
        float fx = forceX[u];
        float fy = forceY[u];
        float fz = forceZ[u];
        for (std::uint32_t e = incidentStart[u]; e < incidentStart[u + 1]; ++e) {
            const std::size_t v = incident[e];
            const float *pv = packed.data() + 4 * v;
            osg::Vec3f direction = osg::Vec3f(pv[0], pv[1], pv[2]) - pu;
            const double d = direction.length();
            if (d == 0.0)
                continue;
            direction.normalize();
            const osg::Vec3f vector = direction * float(d * d / k);
            fx += vector.x();
            fy += vector.y();
            fz += vector.z();
        }
        forceX[u] = fx;
        forceY[u] = fy;
        forceZ[u] = fz;
        // No force handed on is ever infinite or NaN.
        nodes[u]->setForce(isFinite(fx, fy, fz) ? osg::Vec3f(fx, fy, fz) : osg::Vec3f());
    }
}

bool FRAlgorithm::ShouldAbandon() const
{
    return state.load() != 0 || IsStopRequested();
}

bool FRAlgorithm::ReleasesGate(const void *self)
{
    return static_cast<const FRAlgorithm *>(self)->ShouldAbandon();
}

} // namespace Layout
