/*
 * Checks how NodeGroup turns an index of nodes into a tree of OSG groups and transforms, and how
 * it keeps that tree in step with the nodes. The constructor nests nodes along their edges,
 * updatePositions moves the transforms towards the scaled layout positions, syncNodes takes in
 * added and removed nodes, and syncTargetPositions goes the other way, from shown positions to
 * layout positions. From a configured node count on, nodes are drawn in batches instead; the later
 * tests cover these, with updatePositions filling the batches, expand standing for a cull, and
 * narrowPicking limiting what a batch offers to a pick.
 */
#include "viewer/NodeGroup.h"

#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/NodeBatch.h"
#include "viewer/NodeBatchGroup.h"

#include <osg/AutoTransform>
#include <osg/ComputeBoundsVisitor>

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace {

using SceneTestGraphs::makeGraph;
using SceneTestGraphs::nodeType;

class NodeGroupTest : public ::testing::Test
{
protected:
    void SetUp() override { SceneTestGraphs::setDefaults(); }
};

osg::Group *asGroup(osg::Node *n)
{
    return n ? n->asGroup() : nullptr;
}

// The transform of a subtree group (its child 0) and the node it carries.
Data::Node *nodeOf(osg::Group *subtree)
{
    // Each mismatch gives null, which the callers compare with the node they expect. A transform
    // must carry exactly one child.
    if (!subtree || subtree->getNumChildren() == 0)
        return nullptr;
    auto *t = dynamic_cast<osg::AutoTransform *>(subtree->getChild(0));
    if (!t || t->getNumChildren() != 1)
        return nullptr;
    return dynamic_cast<Data::Node *>(t->getChild(0));
}

TEST_F(NodeGroupTest, ChainNestsAlongItsEdges)
{
    // The ids start at 0 with the node type, so the three nodes get 1, 2 and 3. The asserts below
    // pin that, as the nesting expected here starts from node 1.
    auto graph = makeGraph(0);
    Data::Type *type = nodeType(graph.get()); // id 0
    auto n1 = graph->addNode("1", type);
    auto n2 = graph->addNode("2", type);
    auto n3 = graph->addNode("3", type);
    ASSERT_EQ(n1->getId(), 1);
    ASSERT_EQ(n3->getId(), 3);
    graph->addEdge("a", n1, n2, type, false);
    graph->addEdge("b", n2, n3, type, false);

    Vwr::NodeGroup group(graph->getNodes());
    osg::Group *top = group.getGroup().get();
    // All three nodes hang together, so there is one top-level group. The tree is g1 with its
    // transform and g2, g2 with its transform and g3, and g3 with its transform alone.
    ASSERT_EQ(top->getNumChildren(), 1u);
    osg::Group *g1 = asGroup(top->getChild(0));
    ASSERT_TRUE(g1);
    EXPECT_EQ(nodeOf(g1), n1.get());
    ASSERT_EQ(g1->getNumChildren(), 2u);
    osg::Group *g2 = asGroup(g1->getChild(1));
    EXPECT_EQ(nodeOf(g2), n2.get());
    ASSERT_EQ(g2->getNumChildren(), 2u);
    osg::Group *g3 = asGroup(g2->getChild(1));
    EXPECT_EQ(nodeOf(g3), n3.get());
    EXPECT_EQ(g3->getNumChildren(), 1u);
    EXPECT_EQ(group.getAutoTransforms().size(), 3);
    // Each node sits under exactly one transform.
    for (const auto &n : {n1, n2, n3})
        EXPECT_EQ(n->getNumParents(), 1u);
}

TEST_F(NodeGroupTest, NodeWithoutEdgesIsATopLevelGroupWithItsTransformOnly)
{
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    auto lonely = graph->addNode("lonely", type, osg::Vec3f(1, 2, 3));
    Vwr::NodeGroup group(graph->getNodes());
    ASSERT_EQ(group.getGroup()->getNumChildren(), 1u);
    osg::Group *g = asGroup(group.getGroup()->getChild(0));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->getNumChildren(), 1u);
    EXPECT_EQ(nodeOf(g), lonely.get());
    auto *t = dynamic_cast<osg::AutoTransform *>(g->getChild(0));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getPosition(), osg::Vec3d(1, 2, 3));
    // The node turns to face the screen, but its size is not held constant in pixels, so it
    // shrinks with distance.
    EXPECT_EQ(t->getAutoRotateMode(), osg::AutoTransform::ROTATE_TO_SCREEN);
    EXPECT_FALSE(t->getAutoScaleToScreen());
}

TEST_F(NodeGroupTest, TransformsStartAtLayoutPositionTimesScale)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "3");
    auto graph = makeGraph();
    auto n = graph->addNode("n", nodeType(graph.get()), osg::Vec3f(1, -2, 4));
    Vwr::NodeGroup group(graph->getNodes());
    // Component by component, 1, -2 and 4 times 3. This holds straight after construction, before
    // any updatePositions.
    EXPECT_EQ(group.getAutoTransforms().value(n->getId())->getPosition(), osg::Vec3d(3, -6, 12));
}

TEST_F(NodeGroupTest, NoNodeIsPlacedTwiceInARandomGraph)
{
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    std::mt19937 rng(7);
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    for (int i = 0; i < 300; ++i)
        nodes.push_back(graph->addNode(QString::number(i), type));
    std::uniform_int_distribution<int> pick(0, 299);
    // With 900 edges among 300 nodes there are bound to be cycles, and there may be parallel edges
    // or an edge from a node to itself. A node can thus be reached in several ways and must still
    // be placed once.
    for (int i = 0; i < 900; ++i)
        graph->addEdge("e", nodes[pick(rng)], nodes[pick(rng)], type, i % 3 == 0);

    Vwr::NodeGroup group(graph->getNodes());
    EXPECT_EQ(group.getAutoTransforms().size(), 300);
    for (const auto &n : nodes) {
        ASSERT_EQ(n->getNumParents(), 1u);
        EXPECT_EQ(n->getParent(0), group.getAutoTransforms().value(n->getId()).get());
    }
}

// Returns how many groups lie one in another below top, with top itself at 0. A chain of three
// nodes gives 3, and an empty group gives 0.
int nestingDepth(osg::Group *top)
{
    // Iterative, so the measurement itself cannot overflow.
    int deepest = 0;
    std::vector<std::pair<osg::Group *, int>> todo{{top, 0}};
    while (!todo.empty()) {
        auto [g, d] = todo.back();
        todo.pop_back();
        deepest = std::max(deepest, d);
        for (unsigned i = 0; i < g->getNumChildren(); ++i) {
            osg::Group *c = g->getChild(i)->asGroup();
            // Transforms are groups too, but they carry a node and not a further subtree; counting
            // them would add a level that is not nesting.
            if (c && !dynamic_cast<osg::AutoTransform *>(c))
                todo.push_back({c, d + 1});
        }
    }
    return deepest;
}

TEST_F(NodeGroupTest, LongChainIsBuiltWithoutExhaustingTheStack)
{
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    const int count = 100000;
    osg::ref_ptr<Data::Node> previous = graph->addNode("0", type);
    for (int i = 1; i < count; ++i) {
        osg::ref_ptr<Data::Node> next = graph->addNode(QString::number(i), type);
        graph->addEdge("e", previous, next, type, false);
        previous = next;
    }
    Vwr::NodeGroup group(graph->getNodes());
    EXPECT_EQ(group.getAutoTransforms().size(), count);
    // The nesting is capped, so drawing it (culling, bounds) recurses a bounded depth.
    const int depth = nestingDepth(group.getGroup().get());
    EXPECT_LE(depth, Vwr::NodeGroup::MaxNestingDepth);
    // The equality adds that the cap is really reached; the bound alone would also accept a flat
    // tree.
    EXPECT_EQ(depth, Vwr::NodeGroup::MaxNestingDepth);
    // Division rounded up: the chain is cut into runs of at most MaxNestingDepth nodes, each
    // starting a new top-level group. With a cap of 10, say, 25 nodes would give (25 + 9) / 10 = 3
    // groups.
    EXPECT_EQ(group.getGroup()->getNumChildren(),
              static_cast<unsigned>((count + Vwr::NodeGroup::MaxNestingDepth - 1)
                                    / Vwr::NodeGroup::MaxNestingDepth));
    osg::ComputeBoundsVisitor bounds;
    group.getGroup()->accept(bounds);
    EXPECT_TRUE(bounds.getBoundingBox().valid());
    EXPECT_TRUE(group.getGroup()->getBound().valid());
}

TEST_F(NodeGroupTest, MetaNodesReachedByEdgesStayInTheirOwnGroup)
{
    auto graph = makeGraph();
    SceneTestGraphs::selectMetaLayout(graph.get());
    Data::Type *type = nodeType(graph.get());
    Data::Type *metaType = graph->getNodeMetaType();
    ASSERT_TRUE(metaType);
    auto a = graph->addNode("a", type);
    auto b = graph->addNode("b", type);
    auto meta = graph->addNode("meta", metaType);
    graph->addEdge("ab", a, b, type, false);
    // This edge leads from a to the meta node. The build follows edges, so it has to leave out a
    // neighbour that is not in the index it was given.
    graph->addEdge("am", a, meta, graph->getEdgeMetaType(), false);
    ASSERT_EQ(graph->getMetaNodes()->size(), 1);

    Vwr::NodeGroup ordinary(graph->getNodes());
    Vwr::NodeGroup metaGroup(graph->getMetaNodes());
    EXPECT_EQ(ordinary.getAutoTransforms().size(), 2);
    EXPECT_FALSE(ordinary.getAutoTransforms().contains(meta->getId()));
    EXPECT_EQ(metaGroup.getAutoTransforms().size(), 1);
    EXPECT_EQ(meta->getNumParents(), 1u);
    EXPECT_EQ(a->getNumParents(), 1u);
}

TEST_F(NodeGroupTest, NodesAlwaysOnTopUsesRenderBin100)
{
    auto graph = makeGraph();
    graph->addNode("n", nodeType(graph.get()));
    App::ConfigStore::getInstance()->setValue("Viewer.Display.NodesAlwaysOnTop", "1");
    Vwr::NodeGroup onTop(graph->getNodes());
    osg::StateSet *ss = onTop.getGroup()->getStateSet();
    ASSERT_TRUE(ss);
    // OSG draws render bins in ascending order, so bin 100 comes after the default bins 0 and 10
    // for opaque and transparent geometry.
    EXPECT_EQ(ss->getBinNumber(), 100);
    EXPECT_EQ(ss->getBinName(), "RenderBin");
    EXPECT_EQ(ss->getRenderBinMode(), osg::StateSet::USE_RENDERBIN_DETAILS);

    App::ConfigStore::getInstance()->setValue("Viewer.Display.NodesAlwaysOnTop", "0");
    Vwr::NodeGroup plain(graph->getNodes());
    EXPECT_FALSE(plain.getGroup()->getStateSet());
}

TEST_F(NodeGroupTest, SpeedOnePutsTransformsExactlyAtScaledLayoutPositions)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "2.5");
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    auto a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));
    auto b = graph->addNode("b", type, osg::Vec3f(1, 1, 1));
    graph->addEdge("ab", a, b, type, false);
    Vwr::NodeGroup group(graph->getNodes());
    a->setTargetPosition(osg::Vec3f(4, -8, 2));
    b->setTargetPosition(osg::Vec3f(0.5f, 7, -3));
    // Speed 1 covers the whole way in one step. The scale of 2.5 turns (4, -8, 2) into (10, -20,
    // 5) and (0.5, 7, -3) into (1.25, 17.5, -7.5); all of these are exact in binary, so equality
    // can be demanded.
    group.updatePositions(1.0f);
    EXPECT_EQ(group.getAutoTransforms().value(a->getId())->getPosition(), osg::Vec3d(10, -20, 5));
    EXPECT_EQ(group.getAutoTransforms().value(b->getId())->getPosition(),
              osg::Vec3d(1.25, 17.5, -7.5));
    // The node's current position is in scaled units as well, unlike its target position.
    EXPECT_EQ(a->getCurrentPosition(), osg::Vec3f(10, -20, 5));
}

TEST_F(NodeGroupTest, UpdateMatchesTheNodesOwnInterpolationStep)
{
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    auto a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));
    auto twin = graph->addNode("twin", type, osg::Vec3f(0, 0, 0));
    Vwr::NodeGroup group(graph->getNodes());
    a->setTargetPosition(osg::Vec3f(3, 1, -7));
    twin->setTargetPosition(osg::Vec3f(3, 1, -7));
    // The twin differs from a in this flag alone, so a difference in their movement comes from it.
    twin->setUsingInterpolation(false);
    group.updatePositions(0.25f);
    // A node outside the graph takes the same step by itself and supplies the expected value, so
    // the test does not repeat the formula.
    osg::ref_ptr<Data::Node> reference = new Data::Node(99, "r", type, nullptr, osg::Vec3f());
    reference->setTargetPosition(osg::Vec3f(3, 1, -7));
    EXPECT_EQ(a->getCurrentPosition(), reference->getCurrentPosition(true, 0.25f));
    // A node being dragged does not glide.
    EXPECT_EQ(twin->getCurrentPosition(), osg::Vec3f(3, 1, -7));
}

TEST_F(NodeGroupTest, MetaNodeAddedAndRemovedBetweenFrames)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "2");
    auto graph = makeGraph();
    SceneTestGraphs::selectMetaLayout(graph.get());
    Data::Type *metaType = graph->getNodeMetaType();
    auto first = graph->addNode("m1", metaType, osg::Vec3f(1, 1, 1));
    Vwr::NodeGroup group(graph->getMetaNodes());
    group.syncNodes();
    EXPECT_EQ(group.getAutoTransforms().size(), 1);

    auto second = graph->addNode("m2", metaType, osg::Vec3f(1, 2, 3));
    group.syncNodes();
    ASSERT_TRUE(group.getAutoTransforms().contains(second->getId()));
    osg::AutoTransform *t = group.getAutoTransforms().value(second->getId()).get();
    EXPECT_EQ(t->getPosition(), osg::Vec3d(2, 4, 6));
    EXPECT_EQ(t->getNumParents(), 1u);
    EXPECT_EQ(t->getParent(0), group.getGroup().get());

    osg::observer_ptr<Data::Node> watch = first.get();
    graph->removeNode(first);
    // Lets go of the test's own reference; otherwise the node would live on whatever the scene
    // does.
    first = nullptr;
    group.syncNodes();
    // The id can be read only while the node exists; once it is gone, 0 is looked up instead.
    EXPECT_FALSE(group.getAutoTransforms().contains(watch.valid() ? watch->getId() : 0));
    EXPECT_EQ(group.getAutoTransforms().size(), 1);
    // Nothing in the scene keeps the removed node alive.
    EXPECT_FALSE(watch.valid());
}

TEST_F(NodeGroupTest, RemovedNodeNestedByTheBuildLeavesTheScene)
{
    auto graph = makeGraph();
    SceneTestGraphs::selectMetaLayout(graph.get());
    Data::Type *metaType = graph->getNodeMetaType();
    auto m1 = graph->addNode("m1", metaType);
    auto m2 = graph->addNode("m2", metaType);
    graph->addEdge("m", m1, m2, graph->getEdgeMetaType(), false);
    Vwr::NodeGroup group(graph->getMetaNodes());
    osg::observer_ptr<Data::Node> watch = m2.get();
    ASSERT_EQ(group.getGroup()->getNumChildren(), 1u); // m2 is nested below m1
    // The transform of m2 is not a child of the top group, so syncNodes has to reach it deeper in
    // the tree.
    graph->removeNode(m2);
    m2 = nullptr;
    group.syncNodes();
    EXPECT_FALSE(watch.valid());
    EXPECT_EQ(m1->getNumParents(), 1u);
}

TEST_F(NodeGroupTest, SyncTargetPositionsDividesByTheScale)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "2");
    auto graph = makeGraph();
    auto n = graph->addNode("n", nodeType(graph.get()));
    n->setCurrentPosition(osg::Vec3f(4, 6, 8));
    Vwr::NodeGroup group(graph->getNodes());
    // The reverse of the scaling in updatePositions: (4, 6, 8) divided by 2 gives (2, 3, 4). The
    // next update multiplies by 2 again, so the node stays where it is shown.
    group.syncTargetPositions();
    EXPECT_EQ(n->getTargetPosition(), osg::Vec3f(2, 3, 4));
    EXPECT_EQ(n->getCurrentPosition(), osg::Vec3f(4, 6, 8));
}

TEST_F(NodeGroupTest, SyncTargetPositionsWithScaleZeroLeavesLayoutPositions)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "0");
    auto graph = makeGraph();
    auto n = graph->addNode("n", nodeType(graph.get()), osg::Vec3f(1, 2, 3));
    n->setCurrentPosition(osg::Vec3f(4, 6, 8));
    Vwr::NodeGroup group(graph->getNodes());
    // Dividing by a scale of 0 would give infinite positions, so the layout positions have to stay
    // as they are.
    group.syncTargetPositions();
    EXPECT_EQ(n->getTargetPosition(), osg::Vec3f(1, 2, 3));
}

TEST_F(NodeGroupTest, EmptyIndexGivesAnEmptyGroup)
{
    // The group keeps the pointer to its index and reads it again in syncNodes, so the map must
    // outlive the group; declared first, it is destroyed last.
    Vwr::NodeGroup::NodeMap empty;
    Vwr::NodeGroup group(&empty);
    EXPECT_EQ(group.getGroup()->getNumChildren(), 0u);
    group.updatePositions(0.5f);
    group.syncNodes();
    group.syncTargetPositions();
    EXPECT_TRUE(group.getAutoTransforms().isEmpty());
}

// What a batched node group draws for one node after a change a view or the user makes:
// the slot of its square, and whether an outline, a marker or a label batch holds it.
struct BatchCase
{
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture; all they need comes in
    // as arguments.
    void (*change)(Data::Node *node, Vwr::NodeGroup &group);
    // Half the side length of the square; 0 stands for a hidden node, which keeps its slot.
    float halfSide;
    // Compared only when halfSide is above 0, so the hidden cases leave it empty.
    osg::Vec4ub colour;
    size_t outlines;
    size_t markers;
    size_t labels;
};

void PrintTo(const BatchCase &c, std::ostream *os)
{
    *os << c.name;
}

// Adds the parameter through WithParamInterface, so that SetUp of NodeGroupTest is shared;
// TestWithParam would bring in a second testing::Test base.
class BatchedNodeGroupTest : public NodeGroupTest, public ::testing::WithParamInterface<BatchCase>
{};

TEST_P(BatchedNodeGroupTest, DrawsWhatTheNodeShows)
{
    // Two nodes with a threshold of 2: reaching the number is enough for batches.
    App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes", "2");
    App::ConfigStore::getInstance()->setValue("Viewer.Textures.DefaultNodeScale", "2");
    SceneTestGraphs::setSelectionColor("0", "1", "0", "1");
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    auto a = graph->addNode("a", type, osg::Vec3f(1, 2, 3));
    auto b = graph->addNode("b", type, osg::Vec3f(-4, 0, 0));
    a->setColor(osg::Vec4f(1, 0, 0, 1));
    Vwr::NodeGroup group(graph->getNodes());
    ASSERT_TRUE(group.isBatched());
    // The change comes after the batches were built, so updatePositions has to carry it into them.
    GetParam().change(a.get(), group);
    group.updatePositions(1.0f);

    Vwr::NodeBatchGroup *batches = group.getBatchGroup();
    // Both nodes have the same type and share one batch. Slots follow the order of the nodes, so a
    // has slot 0 and b slot 1.
    ASSERT_EQ(batches->getSquares().size(), 1u);
    const Vwr::NodeBatch *squares = batches->getSquares().front().get();
    ASSERT_EQ(squares->size(), 2u);
    ASSERT_EQ(squares->getNodes().front(), a);
    const Vwr::NodeBatch::Slot &slot = squares->slot(0);
    EXPECT_EQ(slot.centre, osg::Vec3f(1, 2, 3));
    EXPECT_FLOAT_EQ(slot.halfSide, GetParam().halfSide);
    if (GetParam().halfSide > 0.0f) {
        EXPECT_EQ(slot.colour, GetParam().colour);
    }
    EXPECT_EQ(squares->slot(1).halfSide, 2.0f) << "the other node as it was";
    EXPECT_EQ(batches->getOutlines()->size(), GetParam().outlines);
    EXPECT_EQ(batches->getMarkers()->size(), GetParam().markers);
    EXPECT_EQ(batches->labelCount(), GetParam().labels);
    SceneTestGraphs::clearSelectionColor();
}

// The base values are a half side of 2 from the default scale and red from setColor. Colours are
// bytes: an alpha of 0.5 is 127.5 of 255 and is rounded to 128.
const BatchCase batchCases[] = {
    {"Plain", [](Data::Node *, Vwr::NodeGroup &) {}, 2.0f, {255, 0, 0, 255}, 0, 0, 0},
    {"Hidden", [](Data::Node *n, Vwr::NodeGroup &) { n->setNodeMask(0); }, 0.0f, {}, 0, 0, 0},
    {"Dimmed",
     [](Data::Node *n, Vwr::NodeGroup &) { n->setDimmed(true); },
     2.0f,
     {159, 96, 96, 43},
     0,
     0,
     0},
    {"ViewColour",
     [](Data::Node *n, Vwr::NodeGroup &) { n->setViewColor(osg::Vec4f(0, 0, 1, 0.5f)); },
     2.0f,
     {0, 0, 255, 128},
     0,
     0,
     0},
    {"Sized",
     [](Data::Node *n, Vwr::NodeGroup &g) {
         // The factor multiplies the usual half side: 1.5 times 2 is 3.
         g.setSizeFactors({{n, 1.5f}});
     },
     3.0f,
     {255, 0, 0, 255},
     0,
     0,
     0},
    {"Fixed",
     [](Data::Node *n, Vwr::NodeGroup &) {
         n->setFixed(true);
         n->addDrawable(n->getSquare());
     },
     2.0f,
     {255, 0, 0, 255},
     1,
     0,
     0},
    {"SelectedWithMarker",
     [](Data::Node *n, Vwr::NodeGroup &) { n->setSelected(true); },
     2.0f,
     {255, 0, 0, 255},
     0,
     1,
     0},
    {"Labelled",
     [](Data::Node *n, Vwr::NodeGroup &) { n->showLabel(true); },
     2.0f,
     {255, 0, 0, 255},
     0,
     0,
     1},
    {"HiddenWithLabel",
     [](Data::Node *n, Vwr::NodeGroup &) {
         // Hiding wins over the label: the label was switched on first, yet no label batch holds
         // the node.
         n->showLabel(true);
         n->setNodeMask(0);
     },
     0.0f,
     {},
     0,
     0,
     0},
};

INSTANTIATE_TEST_SUITE_P(Changes, BatchedNodeGroupTest, ::testing::ValuesIn(batchCases),
                         [](const ::testing::TestParamInfo<BatchCase> &param) {
                             return std::string(param.param.name);
                         });

// With a budget, a cull under another view, or after the nodes moved, lays out every k-th
// square only; the next still cull all of them.
TEST_F(NodeGroupTest, MovingCullsDrawAShareOfTheSquares)
{
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    conf->setValue("Viewer.Display.BatchedMinNodes", "1");
    // Ten squares against a budget of 3: every third would draw four, one too many, so the step is
    // 10 / 3 rounded up, which is 4.
    conf->setValue("Viewer.Display.MovingNodeBudget", "3");
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    for (int i = 0; i < 10; ++i)
        nodes.push_back(graph->addNode(QString("n%1").arg(i), type, osg::Vec3f(float(i), 0, 0)));
    Vwr::NodeGroup group(graph->getNodes());
    ASSERT_TRUE(group.isBatched());
    group.updatePositions(1.0f);
    // The second update finds the nodes where the first put them, so at the cull below the view is
    // what has changed.
    group.updatePositions(1.0f);
    Vwr::NodeBatch *squares = group.getBatchGroup()->getSquares().front().get();
    const osg::Matrixd view =
        osg::Matrixd::lookAt(osg::Vec3d(0, -50, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    // Ten squares, every fourth drawn: three.
    squares->expand(view, osg::Quat());
    EXPECT_EQ(squares->drawnCount(), 3u) << "the view moved";
    EXPECT_TRUE(group.isThinned());
    squares->expand(view, osg::Quat());
    EXPECT_EQ(squares->drawnCount(), 10u) << "nothing moved";
    EXPECT_FALSE(group.isThinned());

    nodes[5]->setTargetPosition(osg::Vec3f(5, 20, 0));
    // The view stays the same here; the moved node alone makes the next cull thin. One more update
    // without movement ends that.
    group.updatePositions(1.0f);
    squares->expand(view, osg::Quat());
    EXPECT_EQ(squares->drawnCount(), 3u) << "a node moved";
    group.updatePositions(1.0f);
    squares->expand(view, osg::Quat());
    EXPECT_EQ(squares->drawnCount(), 10u);

    // An empty value switches the budget off, so even a cull under a shifted view draws
    // everything.
    conf->setValue("Viewer.Display.MovingNodeBudget", "");
    group.updatePositions(1.0f);
    squares->expand(osg::Matrixd::translate(1, 2, 3) * view, osg::Quat());
    EXPECT_EQ(squares->drawnCount(), 10u) << "no budget: always all";
    EXPECT_FALSE(group.isThinned());
}

// The nodes a batch (both its parts) lets an intersector see, in primitive order.
std::vector<Data::Node *> pickable(const Vwr::NodeBatch *batch)
{
    std::vector<Data::Node *> seen;
    const Vwr::NodeBatch *front = batch->getFrontPart();
    for (const Vwr::NodeBatch *part : {batch, front}) {
        if (!part)
            continue;
        // Squares come in two parts, one quad each; an outline is four lines.
        const unsigned int perNode = batch->getFrontPart() ? 1 : 4;
        const unsigned int primitives = part->getPrimitiveSet(0)->getNumPrimitives();
        // One step per node: two outlines make eight lines, so p is 0 and 4, and nodeAt maps each
        // to its node.
        for (unsigned int p = 0; p < primitives; p += perNode)
            seen.push_back(part->nodeAt(p));
    }
    return seen;
}

// For a pick, a batch gives the intersector only the squares (and marker outlines) that
// reach into the pick rectangle, and resolves what is hit to their nodes; afterwards, and
// after the next cull, all of them are there again.
TEST_F(NodeGroupTest, PickingNarrowsTheBatchesToTheSquaresUnderTheRectangle)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes", "1");
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    for (int i = 0; i < 10; ++i)
        nodes.push_back(
            graph->addNode(QString("n%1").arg(i), type, osg::Vec3f(10.0f * float(i), 0, 0)));
    // Selected nodes get a marker (an outline) with a selection colour.
    SceneTestGraphs::setSelectionColor("255", "0", "0", "255");
    nodes[3]->setSelected(true);
    nodes[4]->setSelected(true);
    Vwr::NodeGroup group(graph->getNodes());
    ASSERT_TRUE(group.isBatched());
    group.updatePositions(1.0f);
    Vwr::NodeBatchGroup *batches = group.getBatchGroup();
    Vwr::NodeBatch *squares = batches->getSquares().front().get();
    Vwr::NodeBatch *markers = batches->getMarkers();
    // Looking straight down at the row: the squares, unturned, face the eye.
    const osg::Matrixd view =
        osg::Matrixd::lookAt(osg::Vec3d(45, 0, 100), osg::Vec3d(45, 0, 0), osg::Vec3d(0, 1, 0));
    // OSG multiplies row vectors from the left, so the view comes first and the projection second.
    const osg::Matrixd mvp = view * osg::Matrixd::perspective(60.0, 1.0, 1.0, 1000.0);
    squares->expand(view, osg::Quat());
    markers->expand(view, osg::Quat());
    ASSERT_EQ(pickable(squares).size(), 10u);
    ASSERT_EQ(pickable(markers).size(), 2u);

    // Projects the centre of node 3 and divides by w to get coordinates that run from -1 to 1
    // across the view. The node is 15 units left of the line of sight at a depth of 100, so x is
    // about -0.26 and y is 0.
    const osg::Vec4d at3 = osg::Vec4d(30, 0, 0, 1) * mvp;
    const float x = float(at3.x() / at3.w());
    const float y = float(at3.y() / at3.w());
    const float h = 0.001f;
    // The rectangle, given by its lower left and upper right corners, is 0.002 wide around that
    // centre.
    batches->narrowPicking(mvp, x - h, y - h, x + h, y + h);
    EXPECT_TRUE(squares->isPickingNarrowed());
    EXPECT_EQ(pickable(squares), std::vector<Data::Node *>{nodes[3].get()});
    EXPECT_EQ(pickable(markers), std::vector<Data::Node *>{nodes[3].get()});
    // Between the squares of 3 and 4 (ten units apart, each a few units wide): none.
    const osg::Vec4d gap = osg::Vec4d(35, 0, 0, 1) * mvp;
    const float gx = float(gap.x() / gap.w());
    batches->narrowPicking(mvp, gx - h, y - h, gx + h, y + h);
    EXPECT_TRUE(pickable(squares).empty());
    EXPECT_TRUE(pickable(markers).empty());

    batches->widenPicking();
    EXPECT_FALSE(squares->isPickingNarrowed());
    EXPECT_EQ(pickable(squares).size(), 10u);
    EXPECT_EQ(pickable(markers).size(), 2u);

    // The whole view: everything; and the next cull widens what a pick left narrowed.
    batches->narrowPicking(mvp, -1, -1, 1, 1);
    // The outer nodes at x 0 and 90 project to about -0.78 and 0.78, inside the view, so none is
    // left out.
    EXPECT_EQ(pickable(squares).size(), 10u);
    // Left narrowed on purpose: no widenPicking follows, so the cull alone has to restore the
    // squares.
    batches->narrowPicking(mvp, x - h, y - h, x + h, y + h);
    squares->expand(view, osg::Quat());
    EXPECT_FALSE(squares->isPickingNarrowed());
    EXPECT_EQ(pickable(squares).size(), 10u);
}

// A node given another type, and a node added to the index, are drawn from the next frame on.
TEST_F(NodeGroupTest, BatchesFollowNewTypesAndNodes)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes", "1");
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    // A copy of the default settings with its own scale, so that a changed half side can be traced
    // to the new type.
    auto *settings = new QMap<QString, QString>(Data::Type::defaultSettings());
    settings->insert("scale", "4");
    Data::Type *big = graph->addType("big", settings);
    auto a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));
    Vwr::NodeGroup group(graph->getNodes());
    ASSERT_TRUE(group.isBatched());
    group.updatePositions(1.0f);
    a->setType(big);
    group.updatePositions(1.0f);
    group.updatePositions(1.0f);
    const auto &squares = group.getBatchGroup()->getSquares();
    // The batch of the former type has no nodes left and must be gone.
    ASSERT_EQ(squares.size(), 1u);
    EXPECT_FLOAT_EQ(squares.front()->slot(0).halfSide, 4.0f);

    auto b = graph->addNode("b", type, osg::Vec3f(5, 0, 0));
    group.syncNodes();
    group.updatePositions(1.0f);
    // Summed over all batches, since a and b now differ in type.
    size_t drawn = 0;
    for (const osg::ref_ptr<Vwr::NodeBatch> &batch : group.getBatchGroup()->getSquares())
        drawn += batch->size();
    EXPECT_EQ(drawn, 2u);
}

// Nodes made for batches have no square of their own; drawn one by one (the graph fell below
// the threshold, or batches were switched off) they get it, in their shown colour.
TEST_F(NodeGroupTest, NodesMadeForBatchesGetTheirSquareWhenDrawnOnTheirOwn)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes", "1");
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    auto a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));
    auto b = graph->addNode("b", type, osg::Vec3f(5, 0, 0));
    a->setColor(osg::Vec4f(0, 1, 0, 1));
    // The threshold was already 1 when the nodes were made, which is why they have no square.
    ASSERT_FALSE(a->hasSquareDrawable());
    {
        // The inner block ends the batched group before the second group is built over the same
        // nodes.
        Vwr::NodeGroup batched(graph->getNodes());
        ASSERT_TRUE(batched.isBatched());
        EXPECT_FALSE(a->hasSquareDrawable());
    }
    App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes", "");
    Vwr::NodeGroup group(graph->getNodes());
    ASSERT_FALSE(group.isBatched());
    for (const auto &node : {a, b}) {
        ASSERT_TRUE(node->hasSquareDrawable());
        ASSERT_EQ(node->getNumDrawables(), 1u);
        const osg::Geometry *square = node->getDrawable(0)->asGeometry();
        ASSERT_NE(square, nullptr);
        // The state set is the type's own object, shared and not copied; the colour is kept per
        // node in the array.
        EXPECT_EQ(square->getStateSet(), type->getStateSet().get());
        const auto *colours = static_cast<const osg::Vec4Array *>(square->getColorArray());
        EXPECT_EQ(colours->front(), node->getShownColor());
    }
    // A node added later is given its square as it is placed.
    App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes", "1");
    // This node is made while the threshold is 1 again and so has no square, but the group was
    // built without batches and stays that way, hence syncNodes has to supply one.
    auto c = graph->addNode("c", type, osg::Vec3f(9, 0, 0));
    ASSERT_FALSE(c->hasSquareDrawable());
    group.syncNodes();
    EXPECT_TRUE(c->hasSquareDrawable());
    EXPECT_EQ(group.getAutoTransforms().size(), 3);
}

} // namespace
