// One frame of the 3D scene without drawing: GraphScene::update (meta sync, node
// interpolation, both edge groups' geometry) plus the cull traversal of the whole scene, on
// seeded preferential-attachment graphs of 10,000 nodes / ~30,000 edges and 100,000 nodes /
// ~300,000 edges, with the layout positions moving every frame as they do while the layout
// runs. "update_ms" and "cull_ms" split the frame time. BM_FrameLabels is the same frame with
// node labels on under the shipped label budget (the 200 nodes nearest the camera, at a
// fixed screen size), the budget's choice included in "update_ms". BM_Frame's second argument
// draws the node squares in batches (one drawable per texture) instead of one drawable per
// node, its third runs a Barnes-Hut layout on the same graph meanwhile (instead of the
// wobble): 1 as it runs by default, 2 with "Layout.Thread.WorkerNice" at 10, 3 also with
// "Layout.Thread.WorkerIdle", 4 with the niceness and "Layout.Thread.FrameWaitShare" at 0.8
// (4 is as shipped: the layout's threads sit out the scene's updates and culls, for at most
// four fifths of the time, and run through the rest); "layout_ms" is the layout's time per
// iteration meanwhile ("layout_its" the iterations it rests on, "layout_cut" those cut short),
// "frame_p10_ms" and "frame_p50_ms" the frames' tenth and fiftieth percentiles, "draw_calls" the
// render leaves the cull left. BM_FrameAllLabels adds the edge labels under their shipped budget
// (200 edges) to BM_FrameLabels, BM_FrameColorMapping is BM_FrameLabels with the nodes coloured by
// a numeric attribute. BM_Pick times a click and a hover tip's look-up on the batched scene.
// BM_FrameTicked is BM_Frame (batched) with the frames started on the viewer's 10 ms timer instead
// of back to back: the layout also has the rest of each tick, as it has while the viewer draws and
// idles.

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "layout/FRAlgorithm.h"
#include "tools/graph3d-layout/RandomGraph.h"
#include "viewer/DrawCallCount.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeLabelBudget.h"
#include "viewer/PickHandler.h"
#include "viewer/ViewState.h"

#include <QApplication>

#include <osg/FrameStamp>
#include <osgGA/GUIEventAdapter>
#include <osgUtil/SceneView>
#include <osgViewer/Viewer>

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <tuple>

namespace {

void configure()
{
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    conf->setValue("Viewer.Display.NodeDistanceScale", "1");
    conf->setValue("Viewer.Display.InterpolationSpeed", "0.2");
    conf->setValue("Viewer.Display.NodesAlwaysOnTop", "0");
    conf->setValue("Viewer.Textures.EdgeScale", "1");
    conf->setValue("Viewer.Textures.DefaultNodeScale", "1");
    // Every square and edge laid out and listed in every frame, moving or not: the frame's
    // whole work, whatever budgets the shipped settings give the drawing.
    conf->setValue("Viewer.Display.MovingNodeBudget", "");
    conf->setValue("Viewer.Display.MovingEdgeBudget", "");
    conf->setValue("Viewer.Display.StillEdgeBudget", "");
}

// Building a 100,000-node graph takes seconds: each size is built once and shared.
Data::Graph *graphOf(int nodes)
{
    static std::map<int, std::unique_ptr<Data::Graph>> graphs;
    std::unique_ptr<Data::Graph> &graph = graphs[nodes];
    if (!graph) {
        graph = Layout::RandomGraph::generate(nodes, 3, 20240601u + unsigned(nodes));
        std::mt19937 rng(static_cast<unsigned>(nodes));
        std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
        for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes()) {
            const osg::Vec3f p(coord(rng), coord(rng), coord(rng));
            node->setTargetPosition(p);
            node->setCurrentPosition(p);
        }
    }
    return graph.get();
}

// The scene and its culling view for a graph, built once: building edge labels for a
// large graph costs far more than the frames measured here.
struct Frame
{
    osg::ref_ptr<osgUtil::SceneView> view;
    osg::ref_ptr<osg::FrameStamp> stamp;
    std::unique_ptr<Vwr::GraphScene> scene;
};

// What a frame shows besides the graph.
enum Extras { NoExtras = 0, NodeLabels = 1, EdgeLabels = 2, ColorMapping = 4 };

Frame &frameOf(Data::Graph *graph, int extras = NoExtras, bool batched = false)
{
    static std::map<std::tuple<Data::Graph *, int, bool>, Frame> frames;
    App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes", batched ? "1" : "");
    Frame &f = frames[{graph, extras, batched}];
    if (f.scene)
        return f;
    f.view = new osgUtil::SceneView;
    f.view->setDefaults(osgUtil::SceneView::COMPILE_GLOBJECTS_AT_INIT);
    f.view->setViewport(0, 0, 1024, 768);
    f.view->setProjectionMatrixAsPerspective(30.0, 1024.0 / 768.0, 1.0, 10000.0);
    f.view->setViewMatrixAsLookAt(osg::Vec3d(0, -1500, 400), osg::Vec3d(0, 0, 0),
                                  osg::Vec3d(0, 0, 1));
    f.stamp = new osg::FrameStamp;
    f.view->setFrameStamp(f.stamp.get());
    f.scene = std::make_unique<Vwr::GraphScene>(graph, f.view->getCamera());
    f.view->setSceneData(f.scene->getRoot().get());
    if (extras & NodeLabels)
        f.scene->setNodeLabelsVisible(true);
    if (extras & EdgeLabels)
        f.scene->setEdgeLabelsVisible(true);
    if (extras & ColorMapping) {
        // A number per node, as a file's attribute would give it.
        if (graph->findAttributeKey(QStringLiteral("weight"), true) < 0) {
            Data::AttributeKey weight;
            weight.id = QStringLiteral("w");
            weight.name = QStringLiteral("weight");
            weight.type = QStringLiteral("double");
            graph->setAttributeKeys({weight});
            std::mt19937 rng(7u);
            std::uniform_real_distribution<double> value(0.0, 100.0);
            for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
                node->setData({{0, QString::number(value(rng), 'f', 2)}});
        }
        auto *viewState = new Vwr::ViewState(f.scene.get(), QCoreApplication::instance());
        if (!viewState->colorBy(QStringLiteral("weight"), true))
            std::fprintf(stderr, "colour mapping failed\n");
    }
    return f;
}

// Tuning aid: G3D_FRAME_WAIT_SHARE overrides the share layout:4 runs with.
const char *frameWaitShare()
{
    const char *env = std::getenv("G3D_FRAME_WAIT_SHARE");
    return env ? env : "0.8";
}

void runFrames(benchmark::State &state, int extras, bool batched = false, int layout = 0,
               int tickMs = 0)
{
    configure();
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    const bool labels = extras & (NodeLabels | EdgeLabels);
    conf->setValue("Viewer.Labels.MaxShown", labels ? "200" : "");
    conf->setValue("Viewer.Labels.MaxShownEdges", labels ? "200" : "");
    conf->setValue("Viewer.Labels.ScreenSize", labels ? "15" : "");
    Data::Graph *graph = graphOf(int(state.range(0)));
    Frame &f = frameOf(graph, extras, batched);
    Vwr::GraphScene &scene = *f.scene;
    osgUtil::SceneView *view = f.view.get();
    osg::FrameStamp *stamp = f.stamp.get();

    // The layout's share of a frame: every position moves a little.
    std::vector<Data::Node *> nodes;
    for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
        nodes.push_back(node.get());
    float wobble = 0.5f;

    // The layout moves the nodes on its own threads while the frames run.
    std::unique_ptr<Layout::FRAlgorithm> alg;
    std::atomic<bool> stop{false};
    std::atomic<long> layoutIts{0};
    std::atomic<long> layoutCut{0};
    double layoutSecs = 0.0;
    std::thread layoutThread;
    if (layout) {
        // 2: the layout's workers yield the cores to the frame's by their niceness, 3 also
        // by the idle scheduling class (2 is as shipped).
        conf->setValue("Layout.Thread.WorkerNice", layout >= 2 ? "10" : "");
        conf->setValue("Layout.Thread.WorkerIdle", layout == 3 ? "1" : "");
        conf->setValue("Layout.Thread.FrameWaitShare", layout == 4 ? frameWaitShare() : "");
        alg = std::make_unique<Layout::FRAlgorithm>();
        alg->SetGraph(graph);
        alg->SetParameters(10, 0.7f, 1, true);
        alg->SetRepulsionMethod(Layout::RepulsionMethod::BarnesHut);
        layoutThread = std::thread([&] {
            const auto l0 = std::chrono::steady_clock::now();
            while (!stop.load()) {
                alg->Iterate();
                ++layoutIts;
                if (std::isinf(alg->GetLargestMovement()))
                    ++layoutCut;
            }
            layoutSecs =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - l0).count();
        });
    }

    std::vector<double> perFrame;
    double updateSeconds = 0.0;
    double cullSeconds = 0.0;
    static unsigned frame = 0;
    auto tick = std::chrono::steady_clock::now();
    for (auto _ : state) {
        state.PauseTiming();
        if (tickMs > 0) {
            // The rest of the viewer's tick: its drawing and idle time, the layout's own.
            tick += std::chrono::milliseconds(tickMs);
            std::this_thread::sleep_until(tick);
            tick = std::max(tick, std::chrono::steady_clock::now());
        }
        wobble = -wobble;
        if (!layout)
            for (Data::Node *node : nodes)
                node->setTargetPosition(node->getTargetPosition() + osg::Vec3f(wobble, 0, 0));
        stamp->setFrameNumber(++frame);
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        scene.update();
        const auto t1 = std::chrono::steady_clock::now();
        view->cull();
        const auto t2 = std::chrono::steady_clock::now();
        updateSeconds += std::chrono::duration<double>(t1 - t0).count();
        perFrame.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        cullSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    if (layout) {
        stop.store(true);
        layoutThread.join();
        // What the frames cost the layout: its own time per iteration meanwhile.
        state.counters["layout_ms"] = 1000.0 * layoutSecs / double(std::max(1L, layoutIts.load()));
        state.counters["layout_cut"] = double(layoutCut.load());
        state.counters["layout_its"] = double(layoutIts.load());
    }
    // On a machine shared with other work, the fastest tenth and the median of the frames say
    // more than the mean about what the layout costs them.
    std::sort(perFrame.begin(), perFrame.end());
    if (!perFrame.empty()) {
        state.counters["frame_p10_ms"] = perFrame[perFrame.size() / 10];
        state.counters["frame_p50_ms"] = perFrame[perFrame.size() / 2];
    }
    const double frames = double(state.iterations());
    state.counters["draw_calls"] = double(Vwr::DrawCallCount::of(view->getRenderStage()));
    state.counters["update_ms"] = 1000.0 * updateSeconds / frames;
    state.counters["cull_ms"] = 1000.0 * cullSeconds / frames;
    state.counters["nodes"] = double(graph->getNodes()->size());
    state.counters["edges"] = double(graph->getEdges()->size());
}

void BM_Frame(benchmark::State &state)
{
    runFrames(state, NoExtras, state.range(1) != 0, int(state.range(2)));
}

// Frames started on the viewer's 10 ms timer rather than back to back, with the batched
// drawing: the layout has the rest of each tick, as it has while the viewer draws and idles.
void BM_FrameTicked(benchmark::State &state)
{
    runFrames(state, NoExtras, true, int(state.range(1)), 10);
}

void BM_FrameLabels(benchmark::State &state)
{
    runFrames(state, NodeLabels);
}

void BM_FrameAllLabels(benchmark::State &state)
{
    runFrames(state, NodeLabels | EdgeLabels);
}

void BM_FrameColorMapping(benchmark::State &state)
{
    runFrames(state, NodeLabels | ColorMapping);
}

// The label budget's share of BM_FrameLabels alone: choosing the labelled nodes anew while
// every node moves a little.
void BM_LabelChoice(benchmark::State &state)
{
    configure();
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    conf->setValue("Viewer.Labels.MaxShown", "200");
    conf->setValue("Viewer.Labels.ScreenSize", "15");
    Data::Graph *graph = graphOf(int(state.range(0)));
    Frame &f = frameOf(graph, NodeLabels);
    Vwr::NodeLabelBudget *budget = f.scene->getNodeLabelBudget();
    if (!budget) {
        state.SkipWithError("no label budget");
        return;
    }
    std::vector<Data::Node *> nodes;
    for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
        nodes.push_back(node.get());
    float wobble = 0.5f;
    for (auto _ : state) {
        state.PauseTiming();
        wobble = -wobble;
        for (Data::Node *node : nodes)
            node->setCurrentPosition(node->getCurrentPosition() + osg::Vec3f(wobble, 0, 0));
        state.ResumeTiming();
        budget->update(f.view->getCamera());
    }
    state.counters["labels"] = double(budget->getShown().size());
}

// A click (the press held back for the double-click time, then the pick) and a hover tip's
// look-up in the middle of the view of the batched scene, after a still frame laid the
// squares out; "hit" says whether the click or the hover found a node or an edge.
void BM_Pick(benchmark::State &state)
{
    configure();
    Data::Graph *graph = graphOf(int(state.range(0)));
    Frame &f = frameOf(graph, NoExtras, true);
    f.stamp->setFrameNumber(f.stamp->getFrameNumber() + 1);
    f.scene->update();
    f.view->cull();
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    osg::Camera *camera = viewer->getCamera();
    camera->setViewport(0, 0, 1024, 768);
    camera->setProjectionMatrix(f.view->getProjectionMatrix());
    camera->setViewMatrix(f.view->getViewMatrix());
    viewer->setSceneData(f.scene->getRoot().get());
    osg::ref_ptr<Vwr::PickHandler> handler = new Vwr::PickHandler(nullptr, f.scene.get());
    handler->setSelectionMode(Vwr::PickHandler::SINGLE);
    const bool click = state.range(1) != 0;
    double time = 1.0;
    const auto mouse = [&](osgGA::GUIEventAdapter::EventType type) {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
        ea->setEventType(type);
        ea->setInputRange(0, 0, 1024, 768);
        ea->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
        ea->setX(512);
        ea->setY(384);
        ea->setButton(osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
        ea->setButtonMask(type == osgGA::GUIEventAdapter::RELEASE
                              ? 0
                              : osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON);
        // Far apart: never a double click.
        ea->setTime(time += 10.0);
        handler->handle(*ea, *viewer);
    };
    bool hit = false;
    for (auto _ : state) {
        if (click) {
            mouse(osgGA::GUIEventAdapter::PUSH);
            mouse(osgGA::GUIEventAdapter::RELEASE);
            handler->mouseTimerTimeout();
            hit = !handler->getPickedNodes().isEmpty() || !handler->getPickedEdges().isEmpty();
        } else {
            osg::ref_ptr<Data::Node> node;
            osg::ref_ptr<Data::Edge> edge;
            handler->elementAt(0.0f, 0.0f, viewer.get(), node, edge);
            hit = node.valid() || edge.valid();
        }
    }
    state.counters["hit"] = hit ? 1.0 : 0.0;
}

BENCHMARK(BM_Pick)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"nodes", "click"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Building the scene of a loaded graph, and rereading the settings (the options dialog's
// OK), which builds the node squares and the edge labels again.
void BM_SceneBuild(benchmark::State &state)
{
    configure();
    Data::Graph *graph = graphOf(int(state.range(0)));
    double reloadSeconds = 0.0;
    for (auto _ : state) {
        Vwr::GraphScene scene(graph, nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        scene.reloadConfig();
        reloadSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["reloadConfig_ms"] = 1000.0 * reloadSeconds / double(state.iterations());
}

BENCHMARK(BM_SceneBuild)
    ->Arg(10000)
    ->Arg(100000)
    ->ArgNames({"nodes"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Closing a graph whose node and edge labels were shown: the scene lets go of it and the
// graph is destroyed.
void BM_CloseWithLabels(benchmark::State &state)
{
    configure();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Data::Graph> graph =
            Layout::RandomGraph::generate(int(state.range(0)), 3, 7u + unsigned(state.range(0)));
        auto scene = std::make_unique<Vwr::GraphScene>(graph.get(), nullptr);
        scene->setEdgeLabelsVisible(true);
        scene->setNodeLabelsVisible(true);
        state.ResumeTiming();
        scene->reload(nullptr);
        graph.reset();
    }
}

BENCHMARK(BM_CloseWithLabels)
    ->Arg(10000)
    ->Arg(100000)
    ->ArgNames({"nodes"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_Frame)
    ->ArgsProduct({{2000, 10000, 100000}, {0, 1}, {0, 1, 2, 3, 4}})
    ->Args({1000000, 1, 0})
    ->Args({1000000, 1, 2})
    ->Args({1000000, 1, 3})
    ->Args({1000000, 1, 4})
    ->ArgNames({"nodes", "batched", "layout"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK(BM_FrameTicked)
    ->ArgsProduct({{10000, 100000}, {0, 2, 3, 4}})
    ->Args({1000000, 0})
    ->Args({1000000, 2})
    ->Args({1000000, 4})
    ->ArgNames({"nodes", "layout"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK(BM_LabelChoice)
    ->Arg(10000)
    ->Arg(100000)
    ->ArgNames({"nodes"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

BENCHMARK(BM_FrameLabels)
    ->Arg(10000)
    ->Arg(100000)
    ->ArgNames({"nodes"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK(BM_FrameAllLabels)
    ->Arg(100000)
    ->ArgNames({"nodes"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK(BM_FrameColorMapping)
    ->Arg(100000)
    ->ArgNames({"nodes"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Node labels use fonts and pixmaps: a GUI application object, on the offscreen
    // platform unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
