/*
 * Draws small generated graphs through osgViewer into a 256 by 256 buffer and judges the result by
 * the pixels read back. A test passes the context from createContext() to makeViewer(), builds a
 * Vwr::GraphScene on the viewer's camera and alternates scene.update() with viewer->frame().
 * During a frame the camera's final draw callback copies the colours into the fixture's image,
 * which the next frame overwrites. Settings go through the App::ConfigStore instance the tests
 * share, so they are set before the scene they concern is built. Some tests probe colours at known
 * places, others compare whole pictures drawn in two ways.
 */
#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/FrameWorkers.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeGroup.h"

#include <osg/GraphicsContext>
#include <osg/Image>
#include <osgViewer/Viewer>

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

// Side in pixels of the context, the viewport and the read-back alike. The three must agree, since
// pictures are copied as Size * Size * 3 = 196608 bytes from the start of the image.
const int Size = 256;

// Reads the colour buffer back after the camera has drawn.
struct ReadBack : public osg::Camera::DrawCallback
{
    explicit ReadBack(osg::Image *target)
        : image(target)
    {}
    void operator()(osg::RenderInfo &) const override
    {
        // Three bytes per pixel make rows of 768 bytes without padding, so the image can be
        // compared as one run of bytes. Row 0 is the bottom row, as in window coordinates.
        image->readPixels(0, 0, Size, Size, GL_RGB, GL_UNSIGNED_BYTE);
    }
    // Shared with the fixture, which reads the same image after viewer->frame() returns.
    osg::ref_ptr<osg::Image> image;
};

// Tries an off-screen pbuffer first and a window second, and returns null when neither gives a
// valid context. Callers must check the result before they pass it to makeViewer(), which
// dereferences it.
osg::ref_ptr<osg::GraphicsContext> createContext()
{
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->x = 0;
    traits->y = 0;
    traits->width = Size;
    traits->height = Size;
    // A single-buffered pbuffer is drawn and read at its front buffer, the window below at its
    // back buffer. makeViewer() picks the buffer from this same trait.
    traits->doubleBuffer = false;
    traits->windowDecoration = false;
    traits->pbuffer = true;
    traits->readDISPLAY();
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits);
    if (gc && gc->valid())
        return gc;
    // No pbuffer support: a small undecorated window serves as well under Xvfb.
    traits->pbuffer = false;
    traits->doubleBuffer = true;
    gc = osg::GraphicsContext::createGraphicsContext(traits);
    return gc && gc->valid() ? gc : nullptr;
}

// Node squares drawn one drawable per node, or in batches of one drawable per type.
enum class Drawing { PerNode, Batched };

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Drawing. It words the parameter in test listings and failure messages.
void PrintTo(Drawing drawing, std::ostream *os)
{
    *os << (drawing == Drawing::Batched ? "Batched" : "PerNode");
}

// Takes effect for scenes built afterwards: "1" asks for batches from the first node on.
// BatchedSquaresLookAsSeparateSquares confirms through isBatched() that the new scene follows the
// setting.
void setDrawing(Drawing drawing)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes",
                                              drawing == Drawing::Batched ? "1" : "");
}

// A graph of count nodes at random places within extent of the origin on each axis and
// count red edges between random pairs of them.
struct RandomGraph
{
    // Declared first and so destroyed last: the references to edges and nodes below are released
    // before the graph goes.
    std::unique_ptr<Data::Graph> graph;
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    std::vector<osg::ref_ptr<Data::Edge>> edges;
};

// The seed fixes the graph within one build of the tests, so a failure can be repeated. count must
// be at least 1, as the range of pick would otherwise end before it begins.
RandomGraph makeRandomGraph(int count, float extent, unsigned seed)
{
    RandomGraph made;
    made.graph = SceneTestGraphs::makeGraph();
    Data::Type *nodeType = SceneTestGraphs::nodeType(made.graph.get());
    auto *edgeSettings = new QMap<QString, QString>(Data::Type::defaultSettings());
    edgeSettings->insert("color.R", "1");
    edgeSettings->insert("color.G", "0");
    edgeSettings->insert("color.B", "0");
    Data::Type *edgeType = made.graph->addType("edge", edgeSettings);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-extent, extent);
    for (int i = 0; i < count; ++i)
        made.nodes.push_back(made.graph->addNode(QString("n%1").arg(i), nodeType,
                                                 osg::Vec3f(coord(rng), coord(rng), coord(rng))));
    std::uniform_int_distribution<int> pick(0, count - 1);
    for (int i = 0; i < count; ++i) {
        // Both ends are drawn independently, so an edge may join a node to itself and a pair may
        // occur more than once.
        const std::size_t from = std::size_t(pick(rng));
        const std::size_t to = std::size_t(pick(rng));
        made.edges.push_back(made.graph->addEdge(QString("e%1").arg(i), made.nodes[from],
                                                 made.nodes[to], edgeType, false));
    }
    return made;
}

class RenderTest : public ::testing::TestWithParam<Drawing>
{
protected:
    // Runs before each test. The values set here come after setDefaults() and therefore win over
    // it; a test that needs others, such as a node texture or a black sky, overrides them again in
    // its own body.
    void SetUp() override
    {
        SceneTestGraphs::setDefaults();
        setDrawing(GetParam());
        App::ConfigStore *conf = App::ConfigStore::getInstance();
        // Untextured drawing, so the colours read back are the elements' own colours.
        conf->setValue("Viewer.Textures.Node", "");
        conf->setValue("Viewer.Textures.Edge", "");
        conf->setValue("Viewer.Textures.DefaultNodeScale", "1.5");
        conf->setValue("Viewer.Display.BackGround.R", "0");
        conf->setValue("Viewer.Display.BackGround.G", "0");
        conf->setValue("Viewer.Display.BackGround.B", "255");
    }

    // Carries a world point through view, projection and window matrices in OSG's row-vector
    // order; multiplying a Vec3d also divides by w. With the first test's camera, 40 away and 30
    // degrees high, the half height seen is 40 * tan(15°) = 10.72, so (0, 0, 0) lands on pixel
    // (68, 80). The point must lie within the view, as the result indexes the image unchecked.
    osg::Vec3ub pixel(const osg::Vec3d &world) const
    {
        const osg::Matrixd toWindow = viewer->getCamera()->getViewMatrix()
                                      * viewer->getCamera()->getProjectionMatrix()
                                      * viewer->getCamera()->getViewport()->computeWindowMatrix();
        const osg::Vec3d w = world * toWindow;
        return at(int(w.x()), int(w.y()));
    }

    // Reads the last frame drawn, so at least one frame must have run. x and y must lie in 0 to
    // Size - 1, with y counted from the bottom.
    osg::Vec3ub at(int x, int y) const
    {
        const unsigned char *p = image->data(x, y);
        return osg::Vec3ub(p[0], p[1], p[2]);
    }

    // A single-threaded viewer drawing into gc whose final frame lands in image.
    void makeViewer(osg::GraphicsContext *gc)
    {
        viewer = new osgViewer::Viewer;
        viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
        osg::Camera *camera = viewer->getCamera();
        camera->setGraphicsContext(gc);
        camera->setViewport(new osg::Viewport(0, 0, Size, Size));
        camera->setClearColor(osg::Vec4(0, 0, 0, 1));
        camera->setProjectionMatrixAsPerspective(30.0, 1.0, 1.0, 1000.0);
        // The callback runs once the camera has drawn and before buffers are swapped, so even a
        // double-buffered window still holds the picture in its back buffer.
        camera->setFinalDrawCallback(new ReadBack(image.get()));
        const GLenum buffer = gc->getTraits()->doubleBuffer ? GL_BACK : GL_FRONT;
        camera->setDrawBuffer(buffer);
        camera->setReadBuffer(buffer);
    }

    osg::ref_ptr<osgViewer::Viewer> viewer;
    osg::ref_ptr<osg::Image> image = new osg::Image;
};

TEST_P(RenderTest, NodesEdgesAndSkyAppearWhereTheCameraSaysTheyAre)
{
    osg::ref_ptr<osg::GraphicsContext> gc = createContext();
    ASSERT_TRUE(gc) << "no GL context on DISPLAY";

    auto graph = SceneTestGraphs::makeGraph();
    Data::Type *nodeType = SceneTestGraphs::nodeType(graph.get()); // opaque yellow
    auto *edgeSettings = new QMap<QString, QString>(Data::Type::defaultSettings());
    edgeSettings->insert("color.R", "1");
    edgeSettings->insert("color.G", "0");
    edgeSettings->insert("color.B", "0");
    Data::Type *edgeType = graph->addType("edge", edgeSettings);
    auto a = graph->addNode("a", nodeType, osg::Vec3f(0, 0, 0));
    auto b = graph->addNode("b", nodeType, osg::Vec3f(10, 0, 0));
    auto c = graph->addNode("c", nodeType, osg::Vec3f(10, 8, 0));
    graph->addEdge("ab", a, b, edgeType, false);
    graph->addEdge("bc", b, c, edgeType, false);

    makeViewer(gc.get());
    osg::Camera *camera = viewer->getCamera();
    camera->setViewMatrixAsLookAt(osg::Vec3d(5, 4, 40), osg::Vec3d(5, 4, 0), osg::Vec3d(0, 1, 0));

    Vwr::GraphScene scene(graph.get(), camera);
    viewer->setSceneData(scene.getRoot().get());
    viewer->realize();
    ASSERT_TRUE(viewer->isRealized());
    // Each update() prepares what the next frame shows, hence the extra frame after the loop: it
    // draws the state left by the third update, and its picture is the one examined.
    for (int i = 0; i < 3; ++i) {
        viewer->frame();
        scene.update();
    }
    viewer->frame();
    ASSERT_EQ(image->s(), Size);

    // Nodes: opaque yellow squares (half side 1.5) at their positions, sampled in a corner
    // that no edge band (half width 1) covers.
    const std::pair<osg::ref_ptr<Data::Node>, osg::Vec3d> samples[] = {
        {a, {-1.2, 1.2, 0}}, {b, {1.3, -1.3, 0}}, {c, {-1.3, 1.3, 0}}};
    // Node c shows how the offsets work: (10, 8) plus (-1.3, 1.3) is (8.7, 9.3), inside the square
    // from 8.5 to 11.5 by 6.5 to 9.5, yet clear of edge bc, which covers x from 9 to 11.
    for (const auto &[n, offset] : samples) {
        const osg::Vec3ub p = pixel(osg::Vec3d(n->getTargetPosition()) + offset);
        EXPECT_GT(p.r(), 200) << "node " << n->getName().toStdString();
        EXPECT_GT(p.g(), 200) << "node " << n->getName().toStdString();
        EXPECT_LT(p.b(), 60) << "node " << n->getName().toStdString();
    }
    // Edges: red bands half way between their ends.
    for (const osg::Vec3d &mid : {osg::Vec3d(5, 0, 0), osg::Vec3d(10, 4, 0)}) {
        // Both midpoints are clear of the squares: along ab these end at x = 1.5 and begin again
        // at 8.5, along bc at y = 1.5 and 6.5.
        const osg::Vec3ub p = pixel(mid);
        EXPECT_GT(p.r(), 200) << mid.x() << "," << mid.y();
        EXPECT_LT(p.g(), 60) << mid.x() << "," << mid.y();
        EXPECT_LT(p.b(), 60) << mid.x() << "," << mid.y();
    }
    // Sky: blue shading to black, never red or green, and not simply the black clear.
    int blue = 0;
    // Samples 11 columns, x = 4 to 254, five rows below the top edge, where this camera sees the
    // sky above the graph. At least four must be visibly blue, which leaves room for the dark part
    // of the shading.
    for (int x = 4; x < Size; x += 25) {
        const osg::Vec3ub top = at(x, Size - 5);
        EXPECT_LT(top.r(), 30);
        EXPECT_LT(top.g(), 30);
        if (top.b() > 20)
            ++blue;
    }
    EXPECT_GT(blue, 3);
}

// The frame loop shares its passes out over worker threads for large graphs: the picture
// must be the one a single thread draws.
TEST_P(RenderTest, AGraphDrawnByTheWorkersLooksAsDrawnByOneThread)
{
    osg::ref_ptr<osg::GraphicsContext> gc = createContext();
    ASSERT_TRUE(gc) << "no GL context on DISPLAY";

    RandomGraph made = makeRandomGraph(1500, 60.0f, 21u);
    std::unique_ptr<Data::Graph> &graph = made.graph;
    // Selects every seventh edge, so that selected and plain edges are both shared out over the
    // workers. The check skips entries for which addEdge() gave no edge.
    for (std::size_t i = 0; i < made.edges.size(); i += 7) {
        if (made.edges[i].valid())
            made.edges[i]->setSelected(true);
    }

    makeViewer(gc.get());
    osg::Camera *camera = viewer->getCamera();
    camera->setViewMatrixAsLookAt(osg::Vec3d(30, -250, 60), osg::Vec3d(0, 0, 0),
                                  osg::Vec3d(0, 0, 1));
    Vwr::GraphScene scene(graph.get(), camera);
    viewer->setSceneData(scene.getRoot().get());
    viewer->realize();
    ASSERT_TRUE(viewer->isRealized());

    // The threshold is static and outlives this test. It is put back right after the last draw,
    // ahead of the ASSERT below, which would leave the function on failure.
    const size_t saved = Vwr::FrameWorkers::getParallelFrom();
    // Draws one frame under the given threshold and returns a copy, since the next frame
    // overwrites image. The largest size_t is beyond any graph and keeps the work on one thread; 0
    // sends even the smallest to the workers.
    const auto draw = [&](size_t parallelFrom) {
        Vwr::FrameWorkers::setParallelFrom(parallelFrom);
        scene.update();
        viewer->frame();
        return std::vector<unsigned char>(image->data(), image->data() + Size * Size * 3);
    };
    // Interpolation speed 1: the nodes stand at their layout positions from the first
    // update on, so every frame below draws the same scene (oriented edges would not: their
    // arrows move from frame to frame).
    for (int i = 0; i < 3; ++i)
        draw(std::numeric_limits<size_t>::max());
    const std::vector<unsigned char> one = draw(std::numeric_limits<size_t>::max());
    const std::vector<unsigned char> many = draw(0);
    // Drawn after the workers' frame as a control: if it differs from the first, the scene itself
    // changed between frames and a difference in the workers' picture proves nothing about them.
    const std::vector<unsigned char> oneAgain = draw(std::numeric_limits<size_t>::max());
    Vwr::FrameWorkers::setParallelFrom(saved);
    ASSERT_EQ(image->s(), Size);

    EXPECT_EQ(one, oneAgain) << "one thread draws the same frame twice";
    size_t differing = 0;
    // Counted in the workers' picture, because two equally empty pictures would also show no
    // difference.
    size_t yellow = 0;
    size_t red = 0;
    for (size_t i = 0; i + 2 < one.size(); i += 3) {
        if (one[i] != many[i] || one[i + 1] != many[i + 1] || one[i + 2] != many[i + 2])
            ++differing;
        if (many[i] > 200 && many[i + 1] > 200 && many[i + 2] < 60)
            ++yellow;
        if (many[i] > 200 && many[i + 1] < 60 && many[i + 2] < 60)
            ++red;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(yellow, 500u) << "node squares drawn";
    EXPECT_GT(red, 200u) << "edges drawn";
}

} // namespace

namespace {

// Rows of the picture holding label text (white, where nodes are yellow and the sky blue).
int textHeight(const osg::Image &image)
{
    int low = Size;
    int high = -1;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const unsigned char *p = image.data(x, y);
            if (p[0] > 180 && p[1] > 180 && p[2] > 180) {
                low = std::min(low, y);
                high = std::max(high, y);
            }
        }
    }
    return high < low ? 0 : high - low + 1;
}

} // namespace

namespace {

// Shows the scene in a viewer that makeViewer() has set up and returns a copy of its fourth frame.
// image must be the one the camera's callback fills. The viewer is realized on the first call and
// kept for later scenes.
std::vector<unsigned char> drawnPicture(osgViewer::Viewer *viewer, Vwr::GraphScene &scene,
                                        osg::Image *image)
{
    viewer->setSceneData(scene.getRoot().get());
    if (!viewer->isRealized())
        viewer->realize();
    for (int i = 0; i < 4; ++i) {
        scene.update();
        viewer->frame();
    }
    return std::vector<unsigned char>(image->data(), image->data() + Size * Size * 3);
}

} // namespace

// Batches draw what separate squares draw: two types of squares (one half transparent), each
// with its own copy of the same texture, in front of each other, a fixed node's outline, a
// selection marker, hidden and recoloured nodes.
TEST_P(RenderTest, BatchedSquaresLookAsSeparateSquares)
{
    // The body draws both ways itself, so running it for the other parameter would repeat the same
    // work.
    if (GetParam() != Drawing::Batched)
        GTEST_SKIP() << "compares both drawings once";
    osg::ref_ptr<osg::GraphicsContext> gc = createContext();
    ASSERT_TRUE(gc) << "no GL context on DISPLAY";
    SceneTestGraphs::setSelectionColor("0", "1", "0", "1");
    App::ConfigStore::getInstance()->setValue("Viewer.Textures.Node", "img/textures/node.png");

    auto graph = SceneTestGraphs::makeGraph();
    Data::Type *yellow = SceneTestGraphs::nodeType(graph.get());
    auto *redSettings = new QMap<QString, QString>(Data::Type::defaultSettings());
    redSettings->insert("color.R", "1");
    redSettings->insert("color.G", "0.2");
    redSettings->insert("color.B", "0.2");
    redSettings->insert("color.A", "0.6");
    Data::Type *red = graph->addType("red", redSettings);
    std::mt19937 rng(5u);
    std::uniform_real_distribution<float> coord(-25.0f, 25.0f);
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    // Every third node is red, which makes 100 red and 200 yellow. Nodes 3, 6, 9 and 12, singled
    // out below, are thus all of the half transparent type.
    for (int i = 0; i < 300; ++i)
        nodes.push_back(graph->addNode(QString("n%1").arg(i), i % 3 == 0 ? red : yellow,
                                       osg::Vec3f(coord(rng), coord(rng), coord(rng))));
    // i runs from 0 to 289, so i + 1 stays within the 300 nodes. The 18 edges use the yellow node
    // type as their own.
    for (int i = 0; i < 300; i += 17)
        graph->addEdge(QString("e%1").arg(i), nodes[size_t(i)], nodes[size_t(i + 1)], yellow,
                       false);
    nodes[3]->setFixed(true);
    nodes[3]->addDrawable(nodes[3]->getSquare().get());
    nodes[6]->setSelected(true);
    // A zero mask makes OSG's traversals pass over a node. A batch draws many nodes with one
    // drawable, so it has to leave this one out by itself.
    nodes[9]->setNodeMask(0);
    nodes[12]->setColor(osg::Vec4f(0, 0, 1, 1));

    makeViewer(gc.get());
    viewer->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(10, -120, 30), osg::Vec3d(0, 0, 0),
                                               osg::Vec3d(0, 0, 1));
    // The setting precedes the scene, which is built anew for each drawing from the same graph.
    // The viewer lets go of the scene's root before the scene is destroyed at the end of the call.
    const auto picture = [&](Drawing drawing) {
        setDrawing(drawing);
        Vwr::GraphScene scene(graph.get(), viewer->getCamera());
        EXPECT_EQ(scene.getNodeGroup()->isBatched(), drawing == Drawing::Batched);
        std::vector<unsigned char> result = drawnPicture(viewer.get(), scene, image.get());
        viewer->setSceneData(nullptr);
        return result;
    };
    const std::vector<unsigned char> separate = picture(Drawing::PerNode);
    const std::vector<unsigned char> batched = picture(Drawing::Batched);
    ASSERT_EQ(separate.size(), batched.size());

    // Rounding of colours and corners may move single pixels at the squares' edges.
    size_t differing = 0;
    size_t green = 0;
    for (size_t i = 0; i + 2 < separate.size(); i += 3) {
        // A pixel is judged by its worst channel: (200, 180, 0) against (205, 195, 0) gives 15,
        // which is above 12 and counts as different.
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(separate[i + c]) - int(batched[i + c])));
        if (most > 12)
            ++differing;
        if (batched[i] < 60 && batched[i + 1] > 200 && batched[i + 2] < 60)
            ++green;
    }
    // In whole numbers the limit is 65536 / 200 = 327, so up to 326 pixels may differ.
    EXPECT_LT(differing, separate.size() / 3 / 200) << "more than half a percent differs";
    EXPECT_GT(green, 20u) << "the selection marker is drawn";
    SceneTestGraphs::clearSelectionColor();
}

// A batch handed to the driver in parts of a few squares or edges, each part waiting for the
// one before the previous, draws the same picture as one call per batch.
TEST_P(RenderTest, BatchesDrawnInPartsLookAsDrawnInOneCall)
{
    if (GetParam() != Drawing::Batched)
        GTEST_SKIP() << "parts are drawn only by batches";
    osg::ref_ptr<osg::GraphicsContext> gc = createContext();
    ASSERT_TRUE(gc) << "no GL context on DISPLAY";
    RandomGraph made = makeRandomGraph(700, 50.0f, 8u);
    std::unique_ptr<Data::Graph> &graph = made.graph;
    std::vector<osg::ref_ptr<Data::Node>> &nodes = made.nodes;
    nodes[5]->setFixed(true);
    nodes[5]->addDrawable(nodes[5]->getSquare().get());

    makeViewer(gc.get());
    viewer->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(20, -220, 50), osg::Vec3d(0, 0, 0),
                                               osg::Vec3d(0, 0, 1));
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    // Builds a new scene for each part size, with the setting in place beforehand. As above, the
    // root is detached before the scene ends.
    const auto picture = [&](const char *part) {
        conf->setValue("Viewer.Display.BatchedDrawPart", part);
        Vwr::GraphScene scene(graph.get(), viewer->getCamera());
        EXPECT_TRUE(scene.getNodeGroup()->isBatched());
        std::vector<unsigned char> result = drawnPicture(viewer.get(), scene, image.get());
        viewer->setSceneData(nullptr);
        return result;
    };
    const std::vector<unsigned char> whole = picture("");
    // The 700 nodes share one type, and neither size divides 700: 233 * 3 + 1 and 2 * 256 + 188.
    // Both therefore also try a shorter last part.
    const std::vector<unsigned char> parts = picture("3");
    const std::vector<unsigned char> largeParts = picture("256");
    conf->setValue("Viewer.Display.BatchedDrawPart", "");
    ASSERT_EQ(whole.size(), parts.size());
    // Compared byte for byte, without the tolerance allowed between separate and batched squares:
    // both pictures come from batches and differ only in how these are handed over.
    EXPECT_TRUE(whole == parts) << "parts of 3";
    EXPECT_TRUE(whole == largeParts) << "parts of 256";
    size_t yellow = 0;
    size_t red = 0;
    for (size_t i = 0; i + 2 < parts.size(); i += 3) {
        yellow += parts[i] > 200 && parts[i + 1] > 200 && parts[i + 2] < 60;
        red += parts[i] > 200 && parts[i + 1] < 60 && parts[i + 2] < 60;
    }
    EXPECT_GT(yellow, 500u) << "node squares drawn";
    EXPECT_GT(red, 100u) << "edges drawn";
}

// A label drawn at a screen size keeps its height in pixels whatever the camera's distance;
// without the setting it shrinks with the distance like the node.
TEST_P(RenderTest, LabelsAtAScreenSizeKeepTheirHeightFarAway)
{
    osg::ref_ptr<osg::GraphicsContext> gc = createContext();
    ASSERT_TRUE(gc) << "no GL context on DISPLAY";
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    // Black sky, so that only the label is white.
    conf->setValue("Viewer.Display.BackGround.B", "0");
    makeViewer(gc.get());
    osg::Camera *camera = viewer->getCamera();

    // Returns the label's height in pixels at distances 40 and 160, for one value of the setting.
    // Each call builds its own graph and scene, while the viewer is realized just once, on the
    // first call.
    auto heights = [&](const char *screenSize) {
        conf->setValue("Viewer.Labels.ScreenSize", screenSize);
        auto graph = SceneTestGraphs::makeGraph();
        graph->addNode("HHH", SceneTestGraphs::nodeType(graph.get()), osg::Vec3f(0, 0, 0));
        Vwr::GraphScene scene(graph.get(), camera);
        viewer->setSceneData(scene.getRoot().get());
        if (!viewer->isRealized()) {
            viewer->realize();
            // Fading labels read the frame stamp from the GL state.
            gc->getState()->setFrameStamp(viewer->getFrameStamp());
        }
        scene.setNodeLabelsVisible(true);
        std::pair<int, int> result;
        // The camera moves straight back along z with the same target, so only the distance
        // changes between the two measurements.
        for (const double distance : {40.0, 160.0}) {
            camera->setViewMatrixAsLookAt(osg::Vec3d(0, 1, distance), osg::Vec3d(0, 1, 0),
                                          osg::Vec3d(0, 1, 0));
            // Labels fade in over some frames.
            for (int i = 0; i < 60; ++i) {
                viewer->frame();
                scene.update();
            }
            (distance < 100 ? result.first : result.second) = textHeight(*image);
        }
        // Detaches the root while scene and graph still exist; both are destroyed when the lambda
        // returns.
        viewer->setSceneData(nullptr);
        return result;
    };

    const std::pair<int, int> fixed = heights("20");
    // Needed besides the comparison below, which two pictures without any text, 0 and 0, would
    // pass.
    EXPECT_GT(fixed.first, 8);
    EXPECT_NEAR(fixed.second, fixed.first, 2);
    const std::pair<int, int> scaled = heights("");
    EXPECT_GT(scaled.first, 8);
    // Four times the distance should leave about a quarter of the height, say 20 rows shrinking to
    // 5. Asking for less than half, 10 here, allows for rounding to whole rows.
    EXPECT_LT(scaled.second * 2, scaled.first);
    conf->setValue("Viewer.Labels.ScreenSize", "");
}

// Runs each RenderTest case under both drawings. The suffix becomes part of the test's name, where
// GoogleTest accepts only letters, digits and underscores and needs each to be unique.
INSTANTIATE_TEST_SUITE_P(BothDrawings, RenderTest,
                         ::testing::Values(Drawing::PerNode, Drawing::Batched),
                         [](const ::testing::TestParamInfo<Drawing> &param) {
                             return param.param == Drawing::Batched ? std::string("Batched")
                                                                    : std::string("PerNode");
                         });
