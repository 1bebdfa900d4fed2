// The frame loop shares its node, edge and cull passes out over worker threads. Whatever the
// split, a frame must give exactly what one thread gives: the same drawn positions and
// bounds, the same bands and colours, the same render leaves and near and far planes.
// Built and run under ThreadSanitizer too, where a pass touching shared state from two
// workers fails at once.

#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/DepthSortCallback.h"
#include "viewer/EdgeGroup.h"
#include "viewer/FrameWorkers.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeBatch.h"
#include "viewer/NodeBatchGroup.h"
#include "viewer/NodeGroup.h"

#include <osg/FrameStamp>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderStage>
#include <osgUtil/SceneView>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

using SceneTestGraphs::makeGraph;

// Every index of [0, count) exactly once, in ranges no larger than the split gives.
TEST(FrameWorkersTest, RangesCoverEveryItemOnce)
{
    // The threshold is static and so shared with other tests; it is saved here and put back at the
    // end. Zero makes even the smallest count eligible for splitting.
    Vwr::FrameWorkers &workers = Vwr::FrameWorkers::getInstance();
    const size_t saved = Vwr::FrameWorkers::getParallelFrom();
    Vwr::FrameWorkers::setParallelFrom(0);
    // The counts cover nothing, one item, fewer items than a range holds, one either side of a
    // full range, and enough for many ranges.
    for (size_t count :
         {size_t(0), size_t(1), size_t(2), size_t(7), Vwr::FrameWorkers::RangeSize - 1,
          Vwr::FrameWorkers::RangeSize, Vwr::FrameWorkers::RangeSize + 1, size_t(50001)}) {
        // Atomic counters, because an item handed out twice could be counted by two threads at
        // once, and a plain int might lose one of the counts.
        std::vector<std::atomic<int>> seen(count);
        const size_t ranges = workers.rangesFor(count);
        // Plain ints are enough here as long as each range index is handed out once, since each
        // call then writes only its own element.
        std::vector<int> rangeUsed(ranges, 0);
        workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
            ASSERT_LT(range, ranges);
            ++rangeUsed[range];
            for (size_t i = begin; i < end; ++i)
                seen[i].fetch_add(1);
        });
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(seen[i].load(), 1) << "item " << i << " of " << count;
        for (int used : rangeUsed)
            EXPECT_LE(used, 1) << count;
        // With more than one thread, two items are already enough to be split. On a single thread
        // no split is required, so the check is left out.
        if (count >= 2 && workers.threads() > 1) {
            EXPECT_GE(ranges, 2u) << count;
        }
    }
    // Below the threshold everything is one range on the calling thread.
    Vwr::FrameWorkers::setParallelFrom(1000);
    EXPECT_EQ(workers.rangesFor(999), 1u);
    // An empty count gives no range at all, not one empty range, so the callback has nothing to
    // run for.
    EXPECT_EQ(workers.rangesFor(0), 0u);
    Vwr::FrameWorkers::setParallelFrom(saved);
}

struct SortCase
{
    const char *name;
    std::vector<float> depths;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of SortCase. It
// prints the case name instead of up to 20000 depths.
void PrintTo(const SortCase &c, std::ostream *os)
{
    *os << c.name;
}

class DepthSortTest : public ::testing::TestWithParam<SortCase>
{};

// Deepest first as the render bin's own sort, equal depths in the order they came.
TEST_P(DepthSortTest, DeepestFirstStable)
{
    const std::vector<float> &depths = GetParam().depths;
    // The leaf list holds bare pointers, so these references keep the leaves alive until the
    // comparisons are done.
    std::vector<osg::ref_ptr<osgUtil::RenderLeaf>> owned;
    osgUtil::RenderBin::RenderLeafList leaves;
    osg::ref_ptr<osg::Geometry> drawable = new osg::Geometry;
    for (float d : depths) {
        owned.push_back(new osgUtil::RenderLeaf(drawable.get(), nullptr, nullptr, d));
        leaves.push_back(owned.back().get());
    }
    // Copied before sorting, so both sorts start from the same order of arrival, which settles the
    // ties.
    osgUtil::RenderBin::RenderLeafList expected = leaves;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const osgUtil::RenderLeaf *a, const osgUtil::RenderLeaf *b) {
                         // A NaN compares false with everything, which would break the strict weak
                         // ordering that stable_sort requires. Numbers therefore go before NaNs,
                         // and two NaNs count as equal and keep their order.
                         const bool aNan = std::isnan(a->_depth);
                         const bool bNan = std::isnan(b->_depth);
                         if (aNan || bNan)
                             return !aNan && bNan;
                         // -0 and +0 are one depth.
                         return a->_depth > b->_depth;
                     });
    Vwr::DepthSortCallback::sortBackToFront(leaves);
    ASSERT_EQ(leaves.size(), expected.size());
    // Leaves are compared by pointer, not by depth, so swapping two leaves of equal depth fails
    // too. In the "ties" case the original places must come out as 0, 1, 3, 5, 2, 4.
    for (size_t i = 0; i < leaves.size(); ++i)
        EXPECT_EQ(leaves[i], expected[i]) << "place " << i << " depth " << leaves[i]->_depth;
}

// The fixed seed gives the same depths on each run of a build, so a failure can be repeated.
std::vector<float> seededDepths(size_t count, float low, float high, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> depth(low, high);
    std::vector<float> out(count);
    for (float &d : out)
        d = depth(rng);
    return out;
}

const float Inf = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

// The cases go after what can upset a sort working on the bits of a float: signs, both zeros,
// infinities, NaN and extreme exponents. In "many_close", floats just under 1024 lie 2^-14 apart,
// so the range of 2 has room for about 32768 values and 20000 draws are bound to repeat some,
// which tests stability at size.
INSTANTIATE_TEST_SUITE_P(
    Depths, DepthSortTest,
    ::testing::Values(SortCase{"empty", {}}, SortCase{"one", {3.0f}},
                      SortCase{"signs_and_zeros", {-1.0f, 0.0f, 2.5f, -0.0f, -7.0f, 2.5f, 0.0f}},
                      SortCase{"infinities_and_nan", {1.0f, NaN, -Inf, Inf, 0.5f, NaN, -2.0f}},
                      SortCase{"ties", {4.0f, 4.0f, 1.0f, 4.0f, 1.0f, 4.0f}},
                      SortCase{"wide", {1e-30f, 1e30f, -1e-30f, -1e30f, 3.0f, 1e-38f}},
                      SortCase{"many", seededDepths(20000, -50.0f, 3000.0f, 7u)},
                      SortCase{"many_close", seededDepths(20000, 999.0f, 1001.0f, 8u)}));

// A graph of two node types and plain and oriented edges, some nodes labelled or fixed
// (which take the general path of culling), some edges selected.
std::unique_ptr<Data::Graph> mixedGraph(int nodeCount, unsigned seed)
{
    // Everything random below comes from one generator in a fixed order, so adding or moving a
    // draw changes the whole graph for a given seed.
    auto graph = makeGraph();
    Data::Type *first = graph->addType("node");
    Data::Type *second = graph->addType("other");
    Data::Type *edgeType = graph->addType("edge");
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    for (int i = 0; i < nodeCount; ++i) {
        // Every third node, starting with the first, gets the second type.
        nodes.push_back(graph->addNode(QString("n%1").arg(i), i % 3 ? first : second,
                                       osg::Vec3f(coord(rng), coord(rng), coord(rng))));
        // The steps 97 and 89 share no factor, so apart from node 0 a node is both labelled and
        // selected only at multiples of 8633, beyond the sizes used here.
        if (i % 97 == 0)
            nodes.back()->showLabel(true);
        if (i % 89 == 0)
            nodes.back()->setSelected(true);
    }
    std::uniform_int_distribution<int> pick(0, nodeCount - 1);
    for (int i = 0; i < 3 * nodeCount; ++i) {
        // Both ends are drawn independently, so an edge may be asked for from a node to itself or
        // between a pair already joined.
        const int a = pick(rng);
        const int b = pick(rng);
        osg::ref_ptr<Data::Edge> edge =
            graph->addEdge(QString("e%1").arg(i), nodes[a], nodes[b], edgeType, i % 4 == 0);
        // An edge may not have been made, so the reference is tested before use.
        if (edge.valid() && i % 13 == 0)
            edge->setSelected(true);
    }
    return graph;
}

osg::ref_ptr<osgUtil::SceneView> makeView()
{
    osg::ref_ptr<osgUtil::SceneView> view = new osgUtil::SceneView;
    view->setDefaults(osgUtil::SceneView::COMPILE_GLOBJECTS_AT_INIT);
    view->setViewport(0, 0, 800, 600);
    view->setProjectionMatrixAsPerspective(40.0, 800.0 / 600.0, 1.0, 5000.0);
    // The frame lambda sets the frame number through this stamp, so the view needs one of its own.
    view->setFrameStamp(new osg::FrameStamp);
    return view;
}

// What one frame gave: drawn positions, bounds, bands, colours and render leaves.
struct FrameResult
{
    // These are copies, not pointers to the scene's arrays, so the results of one frame stay as
    // they were while the next frame runs.
    std::vector<osg::Vec3f> nodePositions;
    osg::BoundingSphere nodeBound;
    std::vector<osg::Vec3f> corners;
    std::vector<osg::Vec2f> texCoords;
    std::vector<osg::Vec4f> colors;
    std::vector<osg::Vec4f> orientedColors;
    std::vector<float> lengths;
    // Drawable to (depth, model-view matrix) of its render leaf.
    std::map<const osg::Drawable *, std::pair<float, osg::Matrixd>> leaves;
    // The depths of each sorted bin in drawing order.
    std::vector<std::vector<float>> sortedDepths;
    double nearPlane = 0.0;
    double farPlane = 0.0;
};

// Walks a bin and the bins nested in it. A bin sorted by depth holds its leaves in a flat list
// whose order is the drawing order; otherwise the leaves hang under state graphs, and only their
// depth and matrix are kept. A drawable met twice keeps its last entry.
void collect(osgUtil::RenderBin *bin, FrameResult &out)
{
    std::vector<float> order;
    for (osgUtil::RenderLeaf *leaf : bin->getRenderLeafList()) {
        out.leaves[leaf->getDrawable()] = {leaf->_depth, *leaf->_modelview};
        order.push_back(leaf->_depth);
    }
    // Bins without a flat list add no entry, so the order check later sees only bins with a
    // drawing order.
    if (!order.empty())
        out.sortedDepths.push_back(order);
    for (osgUtil::StateGraph *graph : bin->getStateGraphList())
        for (const osg::ref_ptr<osgUtil::RenderLeaf> &leaf : graph->_leaves)
            out.leaves[leaf->getDrawable()] = {leaf->_depth, *leaf->_modelview};
    for (auto &entry : bin->getRenderBinList())
        collect(entry.second.get(), out);
}

class ParallelFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The defaults go first, since they could overwrite the speed set after them. Both come
        // before a test builds its scene.
        SceneTestGraphs::setDefaults();
        App::ConfigStore::getInstance()->setValue("Viewer.Display.InterpolationSpeed", "0.3");
        saved = Vwr::FrameWorkers::getParallelFrom();
    }
    void TearDown() override { Vwr::FrameWorkers::setParallelFrom(saved); }

    size_t saved = 0;
};

// Runs each frame twice from the same starting positions, first undivided and then split as finely
// as the workers allow, and compares the results exactly. Tolerances would hide a sum or merge
// that depends on how the work was split.
TEST_F(ParallelFrameTest, EveryPassGivesWhatOneThreadGives)
{
    auto graph = mixedGraph(3000, 11u);
    Vwr::GraphScene scene(graph.get());
    osg::ref_ptr<osgUtil::SceneView> view = makeView();
    view->setSceneData(scene.getRoot().get());
    // A few nodes fixed: their outline makes a second drawable (the general path).
    int fixed = 0;
    // With 3000 nodes this reaches 30 of them, at places 0, 101, 202 and so on.
    for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
        if (fixed++ % 101 == 0)
            node->addDrawable(node->getSquare());

    std::vector<Data::Node *> nodes;
    for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
        nodes.push_back(node.get());

    // The largest threshold keeps each pass on the calling thread and zero splits it. Update has
    // to run before cull, because the leaves and the near and far planes come from the positions
    // that update has just set.
    const auto frame = [&](size_t parallelFrom, unsigned frameNumber) {
        Vwr::FrameWorkers::setParallelFrom(parallelFrom);
        view->getFrameStamp()->setFrameNumber(frameNumber);
        scene.update();
        view->cull();
        FrameResult r;
        for (Data::Node *node : nodes)
            r.nodePositions.push_back(node->getCurrentPosition());
        // The bound is read after the update, so it shows whether the split passes also left the
        // group's bound as one thread does.
        r.nodeBound = scene.getRoot()->getChild(0)->getBound();
        const auto *corners = static_cast<const osg::Vec3Array *>(
            scene.getEdgeGroup()->getEdgeGeometry()->getVertexArray());
        r.corners.assign(corners->begin(), corners->end());
        const auto *tex = static_cast<const osg::Vec2Array *>(
            scene.getEdgeGroup()->getEdgeGeometry()->getTexCoordArray(0));
        r.texCoords.assign(tex->begin(), tex->end());
        const auto *colors = static_cast<const osg::Vec4Array *>(
            scene.getEdgeGroup()->getEdgeGeometry()->getColorArray());
        r.colors.assign(colors->begin(), colors->end());
        const auto *oriented = static_cast<const osg::Vec4Array *>(
            scene.getEdgeGroup()->getOrientedEdgeGeometry()->getColorArray());
        r.orientedColors.assign(oriented->begin(), oriented->end());
        for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
            r.lengths.push_back(edge->getLength());
        collect(view->getRenderStage(), r);
        r.nearPlane = view->getCullVisitor()->getCalculatedNearPlane();
        r.farPlane = view->getCullVisitor()->getCalculatedFarPlane();
        return r;
    };

    std::mt19937 rng(5u);
    std::uniform_real_distribution<float> step(-20.0f, 20.0f);
    // The third eye is slightly off the z axis, because looking straight down it would run along
    // the up vector. The last one is inside the cloud of nodes, which leaves some of them behind
    // the camera.
    const osg::Vec3d eyes[] = {{0, -900, 200}, {600, 300, -100}, {20, 10, 900}, {0, -40, 0}};
    unsigned frameNumber = 0;
    for (const osg::Vec3d &eye : eyes) {
        view->setViewMatrixAsLookAt(eye, osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
        // The layout's share: every node moves.
        for (Data::Node *node : nodes)
            node->setTargetPosition(node->getTargetPosition()
                                    + osg::Vec3f(step(rng), step(rng), step(rng)));
        // The update moves the nodes, so their places are kept here and put back before the second
        // frame. Without that the second frame would start where the first one ended and the
        // results would differ for that reason alone.
        std::vector<osg::Vec3f> before;
        for (Data::Node *node : nodes)
            before.push_back(node->getCurrentPosition());

        const FrameResult one = frame(std::numeric_limits<size_t>::max(), ++frameNumber);
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->setCurrentPosition(before[i]);
        const FrameResult many = frame(0, ++frameNumber);

        EXPECT_EQ(one.nodePositions, many.nodePositions);
        EXPECT_EQ(one.nodeBound.center(), many.nodeBound.center());
        EXPECT_EQ(one.nodeBound.radius(), many.nodeBound.radius());
        EXPECT_EQ(one.corners, many.corners);
        EXPECT_EQ(one.texCoords, many.texCoords);
        EXPECT_EQ(one.colors, many.colors);
        EXPECT_EQ(one.orientedColors, many.orientedColors);
        EXPECT_EQ(one.lengths, many.lengths);
        EXPECT_EQ(one.nearPlane, many.nearPlane);
        EXPECT_EQ(one.farPlane, many.farPlane);
        // Equal sizes, together with finding each drawable of one map in the other, mean that both
        // frames drew the same set.
        ASSERT_EQ(one.leaves.size(), many.leaves.size());
        // Guards against a view so empty that the comparisons would pass with hardly anything
        // drawn.
        EXPECT_GT(one.leaves.size(), 100u) << "the view shows part of the graph";
        for (const auto &[drawable, leaf] : one.leaves) {
            const auto found = many.leaves.find(drawable);
            ASSERT_NE(found, many.leaves.end());
            EXPECT_EQ(leaf.first, found->second.first);
            EXPECT_EQ(leaf.second, found->second.second);
        }
        // Leaves are matched by drawable above, which says nothing about order, so the order of
        // the split frame is checked here. Equal depths may follow each other.
        for (const std::vector<float> &depths : many.sortedDepths)
            EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end(), std::greater<float>()));
    }
}

// The batches of a batched node group: squares laid out back to front, their colours, the
// outlines, and the node each square stands for, on the workers as on one thread.
TEST_F(ParallelFrameTest, BatchesGiveWhatOneThreadGives)
{
    // The minimum must be in place before the scene is built; the assertion below then makes sure
    // the batched path is the one tested.
    App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes", "1");
    SceneTestGraphs::setSelectionColor("0", "1", "0", "1");
    auto graph = mixedGraph(3000, 13u);
    Vwr::GraphScene scene(graph.get());
    ASSERT_TRUE(scene.getNodeGroup()->isBatched());
    osg::ref_ptr<osgUtil::SceneView> view = makeView();
    view->setSceneData(scene.getRoot().get());
    std::vector<Data::Node *> nodes;
    for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
        nodes.push_back(node.get());
    // Reaches 31 of the 3000 nodes, places 0 to 2910, so i + 1 stays inside the list. Another node
    // count could put the last step on the final node and run past the end.
    for (size_t i = 0; i < nodes.size(); i += 97) {
        nodes[i]->addDrawable(nodes[i]->getSquare());
        nodes[i + 1]->setSelected(true);
    }

    // What one frame left in the batches. The outer vectors have one entry per batch, while drawn
    // joins the nodes of the batches in the same order.
    struct Batches
    {
        std::vector<osg::Vec3f> positions;
        std::vector<std::vector<osg::Vec3f>> corners;
        std::vector<std::vector<osg::Vec4ub>> colours;
        std::vector<const Data::Node *> drawn;
    };
    const auto frame = [&](size_t parallelFrom) {
        Vwr::FrameWorkers::setParallelFrom(parallelFrom);
        scene.update();
        view->cull();
        Batches r;
        for (Data::Node *node : nodes)
            r.positions.push_back(node->getCurrentPosition());
        Vwr::NodeBatchGroup *group = scene.getNodeGroup()->getBatchGroup();
        // The fixed order of outlines, markers and then squares lets the two frames be compared
        // entry by entry.
        std::vector<Vwr::NodeBatch *> batches{group->getOutlines(), group->getMarkers()};
        for (const osg::ref_ptr<Vwr::NodeBatch> &batch : group->getSquares())
            batches.push_back(batch.get());
        for (Vwr::NodeBatch *batch : batches) {
            const auto *v = static_cast<const osg::Vec3Array *>(batch->getVertexArray());
            const auto *c = static_cast<const osg::Vec4ubArray *>(batch->getColorArray());
            r.corners.emplace_back(v->begin(), v->end());
            r.colours.emplace_back(c->begin(), c->end());
            // Only the first drawnCount entries stand for a node, so nodeAt is asked for no more
            // than those.
            for (unsigned int i = 0; i < batch->drawnCount(); ++i)
                r.drawn.push_back(batch->nodeAt(i));
        }
        return r;
    };
    std::mt19937 rng(9u);
    std::uniform_real_distribution<float> step(-20.0f, 20.0f);
    for (const osg::Vec3d &eye : {osg::Vec3d(0, -900, 200), osg::Vec3d(600, 300, -100)}) {
        view->setViewMatrixAsLookAt(eye, osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
        for (Data::Node *node : nodes)
            node->setTargetPosition(node->getTargetPosition()
                                    + osg::Vec3f(step(rng), step(rng), step(rng)));
        // As in the test above, both frames must set out from the same places.
        std::vector<osg::Vec3f> before;
        for (Data::Node *node : nodes)
            before.push_back(node->getCurrentPosition());
        const Batches one = frame(std::numeric_limits<size_t>::max());
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->setCurrentPosition(before[i]);
        const Batches many = frame(0);
        // Back to front, as the transparent bin sorts separate squares.
        const osg::Matrixd viewMatrix = view->getViewMatrix();
        for (const osg::ref_ptr<Vwr::NodeBatch> &batch :
             scene.getNodeGroup()->getBatchGroup()->getSquares()) {
            // Starts at infinity, so the first square passes whatever its depth.
            double last = std::numeric_limits<double>::infinity();
            for (unsigned int i = 0; i < batch->drawnCount(); ++i) {
                // The camera looks down its negative z axis, so the sign is turned to make depth
                // grow with distance. A node 900 in front of the eye has z = -900 and depth 900.
                const double depth =
                    -(osg::Vec3d(batch->nodeAt(i)->getCurrentPosition()) * viewMatrix).z();
                // The small margin keeps rounding in the depths from counting as a wrong order.
                ASSERT_LE(depth, last + 1e-3) << "square " << i;
                last = depth;
            }
        }
        EXPECT_EQ(one.positions, many.positions);
        EXPECT_EQ(one.corners, many.corners);
        EXPECT_EQ(one.colours, many.colours);
        EXPECT_EQ(one.drawn, many.drawn);
        // Counted rather than worked out, since a node selected in the loop above may already have
        // been selected when the graph was built.
        const size_t selected = size_t(std::count_if(
            nodes.begin(), nodes.end(), [](Data::Node *n) { return n->isSelected(); }));
        // The sum is 3000 squares, 31 outlines ((3000 + 96) / 97, the division rounded up) and one
        // marker per selected node. The view plays no part in it, so squares outside the view are
        // expected too.
        EXPECT_EQ(one.drawn.size(), nodes.size() + (nodes.size() + 96) / 97 + selected)
            << "every square, outline and marker drawn";
    }
    // The selection colour was set for this test only and would otherwise stay for later ones.
    SceneTestGraphs::clearSelectionColor();
}

// Picking finds nodes through the nested groups' bounds, which the frame no longer dirties
// one by one: once computed, they must still follow every move.
TEST_F(ParallelFrameTest, NestedBoundsFollowMovesAfterPicking)
{
    Vwr::FrameWorkers::setParallelFrom(0);
    auto graph = mixedGraph(600, 3u);
    Vwr::NodeGroup group(graph->getNodes());
    group.updatePositions(1.0f);
    for (int round = 0; round < 3; ++round) {
        // A pick computes the bounds of every nested group on its way.
        group.getGroup()->getBound();
        // Computing the bounds first is what gives the test its point: OSG keeps a computed bound
        // until it is marked dirty, whereas one not yet computed would be worked out fresh in the
        // check below and be right in any case.
        for (unsigned int i = 0; i < group.getGroup()->getNumChildren(); ++i)
            group.getGroup()->getChild(i)->getBound();
        // The moves grow each round, so an old bound cannot cover them by luck: a node at x = 300
        // goes to 490, then 775, then 1202.5.
        for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
            node->setTargetPosition(node->getTargetPosition() * 1.5f + osg::Vec3f(40, 0, 0));
        group.updatePositions(1.0f);
        for (auto it = group.getAutoTransforms().constBegin();
             it != group.getAutoTransforms().constEnd(); ++it) {
            const osg::Vec3f at(it.value()->getPosition());
            // Climbs from the transform to the root through the first parent, so a stale bound at
            // any level on the way is found.
            for (const osg::Node *n = it.value().get(); n->getNumParents() > 0;) {
                n = n->getParent(0);
                ASSERT_TRUE(n->getBound().contains(at))
                    << "node " << it.key() << " round " << round;
            }
        }
    }
}

// Edges added later with smaller ids than those drawn keep every colour on its own edge.
TEST_F(ParallelFrameTest, ColoursStayOnTheirEdgesWhenALowerIdArrives)
{
    auto graph = makeGraph(1);
    Data::Type *type = SceneTestGraphs::nodeType(graph.get());
    auto a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));
    auto b = graph->addNode("b", type, osg::Vec3f(10, 0, 0));
    auto c = graph->addNode("c", type, osg::Vec3f(0, 10, 0));
    // Reserved before the first edge is made, so this id is the smaller one although its edge
    // arrives later.
    const qlonglong lowId = graph->reserveElementId();
    auto high = graph->addEdge("high", a, b, type, false);
    // The group is built while only the high edge exists, which puts that edge's primitive set
    // first.
    Vwr::EdgeGroup group(graph->getEdges());
    const std::vector<osg::ref_ptr<Data::Edge>> added =
        graph->addEdges({{lowId, "low", b.get(), c.get(), type, false}});
    ASSERT_EQ(added.size(), 1u);
    osg::ref_ptr<Data::Edge> low = added.front();
    // The test means nothing unless the later edge really has the smaller id, so that is made sure
    // of first.
    ASSERT_LT(low->getId(), high->getId());
    // Selecting one edge gives it a colour of its own, black, so that colours landing on the wrong
    // edge can be seen.
    high->setSelected(true);
    group.updateGeometry();
    osg::Geometry *geometry = group.getEdgeGeometry().get();
    const auto *colors = static_cast<const osg::Vec4Array *>(geometry->getColorArray());
    ASSERT_EQ(geometry->getNumPrimitiveSets(), 2u);
    ASSERT_EQ(colors->size(), 2u);
    for (unsigned int i = 0; i < 2; ++i) {
        // An edge is itself a primitive set of the geometry, and colour i belongs to set i. The
        // cast finds out which edge sits at each place, so the check holds for either order.
        // Colours written in id order over sets kept in order of arrival would come out swapped.
        const auto *edge = dynamic_cast<const Data::Edge *>(geometry->getPrimitiveSet(i));
        ASSERT_TRUE(edge);
        const osg::Vec4f expected =
            edge == high.get() ? osg::Vec4f(0, 0, 0, 1) : low->getEdgeColor();
        EXPECT_EQ((*colors)[i], expected) << "primitive set " << i;
    }
}

} // namespace
