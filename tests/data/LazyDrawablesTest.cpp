// Labels and outlines built on first use, batches of nodes and edges made on several threads,
// and the release of a graph whose nodes share their render state.

#include "DataTestSupport.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using NodePtr = osg::ref_ptr<Data::Node>;
using EdgePtr = osg::ref_ptr<Data::Edge>;

// Builds the settings of a type with scale 2 and the colour (red, 0.5, 0.75, 1). The red part is
// the one value that varies, so a test can make two types of different colours. The map comes from
// new and is not deleted here; the tests hand it straight to addType.
QMap<QString, QString> *typeSettings(const char *red)
{
    auto *settings = new QMap<QString, QString>;
    // The scale is half the side of a node's square, and a label is 1.375 times as high, so 2
    // gives corners at 2 and a character height of 2.75.
    settings->insert("scale", "2");
    settings->insert("textureFile", "");
    settings->insert("color.R", red);
    settings->insert("color.G", "0.5");
    settings->insert("color.B", "0.75");
    settings->insert("color.A", "1");
    return settings;
}

class LazyDrawablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are reset before the graph is made, so that values left by an earlier test
        // don't reach it.
        DataTest::setDefaultSettings();
        graph = std::make_unique<Data::Graph>(1, "simple", 0, 0, nullptr);
        type = graph->addType("node", typeSettings("0.25"));
    }

    std::unique_ptr<Data::Graph> graph;
    // Handed out by the graph's addType; the fixture never deletes it.
    Data::Type *type = nullptr;
};

TEST_F(LazyDrawablesTest, LabelIsBuiltAndAttachedByShowLabel)
{
    NodePtr node = graph->addNode("one two three four", type);
    EXPECT_EQ(node->getLabelPointer(), nullptr);
    // Hiding a label that was never built must not build it, so the pointer stays null and the
    // square remains the one drawable.
    node->showLabel(false);
    EXPECT_EQ(node->getLabelPointer(), nullptr);
    EXPECT_EQ(node->getNumDrawables(), 1u);

    node->showLabel(true);
    ASSERT_NE(node->getLabelPointer(), nullptr);
    EXPECT_TRUE(node->containsDrawable(node->getLabelPointer()));
    // getLabel hands out the label that showLabel built, not a second one.
    EXPECT_EQ(node->getLabel().get(), node->getLabelPointer());
    EXPECT_EQ(QString::fromStdString(node->getLabel()->getText().createUTF8EncodedString()),
              QString("one two three\nfour"));
    // One character height (2 * 1.375) above the centre.
    EXPECT_FLOAT_EQ(node->getLabel()->getPosition().y(), 2.75f);
}

// getLabel creates the label on demand but leaves attaching it to showLabel. A second call must
// give the same object, or pointers taken earlier would refer to a label the node no longer shows.
TEST_F(LazyDrawablesTest, GetLabelBuildsWithoutAttaching)
{
    NodePtr node = graph->addNode("n", type);
    osg::ref_ptr<osgText::FadeText> label = node->getLabel();
    ASSERT_TRUE(label.valid());
    EXPECT_FALSE(node->containsDrawable(label.get()));
    EXPECT_EQ(node->getLabel(), label);
}

TEST_F(LazyDrawablesTest, OutlineExistsOnceTheNodeIsFixed)
{
    NodePtr a = graph->addNode("a", type);
    // The second node serves the last check, that two outlines of one type share a render state.
    NodePtr b = graph->addNode("b", type);
    a->setFixed(true);
    // The flag alone builds nothing; the code that fixes nodes asks for the outline.
    EXPECT_EQ(a->getSquarePointer(), nullptr);
    osg::ref_ptr<osg::Geometry> outline = a->getSquare();
    ASSERT_TRUE(outline.valid());
    a->addDrawable(outline.get());
    EXPECT_TRUE(a->containsDrawable(a->getSquarePointer()));
    auto *corners = dynamic_cast<osg::Vec3Array *>(outline->getVertexArray());
    ASSERT_NE(corners, nullptr);
    // Five points for four corners: the first is repeated to close the line. Point 2 is the corner
    // at (scale, scale).
    ASSERT_EQ(corners->size(), 5u);
    EXPECT_EQ((*corners)[2], osg::Vec3f(2, 2, 0));
    auto *colors = dynamic_cast<osg::Vec4Array *>(outline->getColorArray());
    // The outline is half-transparent red and takes nothing from the type's colour.
    EXPECT_EQ(colors->back(), osg::Vec4f(1, 0, 0, 0.5f));
    // Untextured, and one render state for all outlines of the type.
    ASSERT_NE(outline->getStateSet(), nullptr);
    EXPECT_EQ(outline->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE),
              nullptr);
    EXPECT_EQ(b->getSquare()->getStateSet(), outline->getStateSet());
}

// A reload updates the drawables a node has and builds none that it lacks. The hidden node shows
// the second half: it stays without label and outline until asked for them, and then gets the new
// size.
TEST_F(LazyDrawablesTest, ReloadConfigRebuildsOnlyWhatWasBuilt)
{
    NodePtr shown = graph->addNode("shown", type);
    NodePtr hidden = graph->addNode("hidden", type);
    shown->showLabel(true);
    osg::ref_ptr<osgText::FadeText> oldLabel = shown->getLabel();

    // The new scale travels in steps: the map is changed, loadConfig makes the type read it, and
    // reloadConfig makes each node take it from the type. Reloading the nodes first would give
    // them the old scale.
    type->getSettings()->insert("scale", "5");
    type->loadConfig();
    shown->reloadConfig();
    hidden->reloadConfig();

    // The label keeps its identity while its height goes from 2.75 to 5 * 1.375 = 6.875.
    EXPECT_EQ(shown->getLabel(), oldLabel);
    EXPECT_FLOAT_EQ(shown->getLabel()->getCharacterHeight(), 5 * 1.375f);
    EXPECT_TRUE(shown->containsDrawable(shown->getLabelPointer()));
    // The pointer getters are used here because getLabel and getSquare would build what the check
    // expects to be missing.
    EXPECT_EQ(hidden->getLabelPointer(), nullptr);
    EXPECT_EQ(hidden->getSquarePointer(), nullptr);
    // Built later, from the new settings.
    EXPECT_FLOAT_EQ(hidden->getLabel()->getCharacterHeight(), 5 * 1.375f);
    auto *corners = dynamic_cast<osg::Vec3Array *>(hidden->getSquare()->getVertexArray());
    EXPECT_EQ((*corners)[2], osg::Vec3f(5, 5, 0));
}

TEST_F(LazyDrawablesTest, EdgeArraysFollowTheBand)
{
    NodePtr a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));
    NodePtr b = graph->addNode("b", type, osg::Vec3f(10, 0, 0));
    EdgePtr edge = graph->addEdge("e", a, b, type, false);
    // The reference taken before the update is compared afterwards, so an edge that swapped its
    // array for a new one would fail.
    osg::ref_ptr<osg::Vec3Array> corners = edge->getCoordinates();
    ASSERT_EQ(corners->size(), 4u);
    edge->updateCoordinates(osg::Vec3f(0, 0, 0), osg::Vec3f(0, 20, 0));
    // The same array object, updated in place.
    EXPECT_EQ(edge->getCoordinates(), corners);
    EXPECT_FLOAT_EQ(edge->getLength(), 20.0f);
    // Corner 2 lies at the far end of the band. The edge now runs along y, so the band's width
    // goes into x and the corner's y is exactly 20.
    EXPECT_FLOAT_EQ((*corners)[2].y(), 20.0f);
}

// A graph built through the batches is the graph addNode and addEdge build: the same ids,
// indexes, end-node maps and by-type order, also when the batches run on several threads.
TEST(GraphBatches, MatchOneByOne)
{
    DataTest::setDefaultSettings();
    constexpr int NodeCount = 12000;
    constexpr int EdgeCount = 30000;
    // The fixed seed gives the same ends in each run. Both ends are drawn independently, so an
    // edge may repeat another's ends or join a node to itself.
    std::mt19937 random(7);
    std::vector<std::pair<int, int>> ends;
    for (int i = 0; i < EdgeCount; ++i)
        ends.emplace_back(int(random() % NodeCount), int(random() % NodeCount));

    Data::Graph single(1, "simple", 0, 0, nullptr);
    Data::Graph batched(1, "simple", 0, 0, nullptr);
    // The first index is the graph (0 single, 1 batched), the second the type (0 "a", 1 "b").
    Data::Type *types[2][2];
    for (Data::Graph *g : {&single, &batched}) {
        const int at = g == &single ? 0 : 1;
        // Both graphs get their types in the same order, because ids and counters are compared
        // between the graphs below.
        types[at][0] = g->addType("a", typeSettings("1"));
        types[at][1] = g->addType("b", typeSettings("0"));
    }
    std::vector<NodePtr> singleNodes;
    std::vector<Data::Graph::NodeRequest> nodeRequests;
    for (int i = 0; i < NodeCount; ++i) {
        const QString name = QString("node %1").arg(i);
        // The comparison serves as the type index: nodes 0, 3, 6 and so on get type "b" (4000 of
        // them), the other 8000 type "a".
        singleNodes.push_back(single.addNode(name, types[0][i % 3 == 0]));
        // The id is reserved while the request is written, so ids follow the order of the requests
        // and not the order in which threads finish.
        nodeRequests.push_back(
            {batched.reserveElementId(), name, types[1][i % 3 == 0], osg::Vec3f(0, 0, 0)});
    }
    const std::vector<NodePtr> batchedNodes = batched.addNodes(nodeRequests);
    std::vector<Data::Graph::EdgeRequest> edgeRequests;
    for (int i = 0; i < EdgeCount; ++i) {
        const auto [s, d] = ends[size_t(i)];
        single.addEdge("", singleNodes[size_t(s)], singleNodes[size_t(d)], types[0][i % 2],
                       i % 5 == 0);
        // A request holds plain node pointers; batchedNodes keeps the nodes alive until addEdges
        // has used them.
        edgeRequests.push_back({batched.reserveElementId(), "", batchedNodes[size_t(s)].get(),
                                batchedNodes[size_t(d)].get(), types[1][i % 2], i % 5 == 0});
    }
    const std::vector<EdgePtr> batchedEdges = batched.addEdges(edgeRequests);
    ASSERT_EQ(batchedEdges.size(), size_t(EdgeCount));

    // Equal counters show that the batches used up as many ids as the single calls did.
    EXPECT_EQ(single.getEleIdCounter(), batched.getEleIdCounter());
    ASSERT_EQ(single.getNodes()->keys(), batched.getNodes()->keys());
    ASSERT_EQ(single.getEdges()->keys(), batched.getEdges()->keys());
    for (int i = 0; i < NodeCount; ++i) {
        Data::Node *one = singleNodes[size_t(i)].get();
        Data::Node *other = batchedNodes[size_t(i)].get();
        ASSERT_EQ(one->getId(), other->getId());
        EXPECT_EQ(one->getName(), other->getName());
        EXPECT_EQ(one->getColor(), other->getColor());
        // The state sets are compared as pointers: a square must use the very object of its own
        // type, not an equal copy.
        EXPECT_EQ(one->getDrawable(0)->getStateSet(), one->getType()->getStateSet().get());
        EXPECT_EQ(other->getDrawable(0)->getStateSet(), other->getType()->getStateSet().get());
        // These are the ids of the edges at one node, so an edge entered at a wrong end node shows
        // up here. The check stops at the first node that differs, instead of reporting thousands.
        ASSERT_EQ(one->getEdges()->keys(), other->getEdges()->keys()) << "node " << i;
    }
    for (int t = 0; t < 2; ++t) {
        // The ids are collected in the order in which the graph lists them, so a batch that
        // appended to the type's list in thread order would fail even with the right set of edges.
        QList<qlonglong> oneOrder;
        for (const EdgePtr &e : single.getEdgesOfType(types[0][t]))
            oneOrder.append(e->getId());
        QList<qlonglong> otherOrder;
        for (const EdgePtr &e : batched.getEdgesOfType(types[1][t]))
            otherOrder.append(e->getId());
        EXPECT_EQ(oneOrder, otherOrder);
        QList<qlonglong> oneNodes;
        for (const NodePtr &n : single.getNodesOfType(types[0][t]))
            oneNodes.append(n->getId());
        QList<qlonglong> otherNodes;
        for (const NodePtr &n : batched.getNodesOfType(types[1][t]))
            otherNodes.append(n->getId());
        EXPECT_EQ(oneNodes, otherNodes);
    }
    // The last edge has i = 29999, hence type "b" (29999 % 2 = 1) and a false last argument (29999
    // % 5 = 4).
    const Data::Edge *edge = batchedEdges.back().get();
    EXPECT_EQ(edge->getSrcNode().get(), batchedNodes[size_t(ends.back().first)].get());
    EXPECT_EQ(edge->getEdgeColor(), single.getEdges()->last()->getEdgeColor());
}

// Releasing a graph takes the dying squares out of their shared state's parent list in one
// pass; a node still held elsewhere keeps its place there.
TEST(GraphRelease, KeepsTheParentsOfSurvivors)
{
    DataTest::setDefaultSettings();
    auto graph = std::make_unique<Data::Graph>(1, "simple", 0, 0, nullptr);
    Data::Type *type = graph->addType("node", typeSettings("1"));
    std::vector<NodePtr> all;
    for (int i = 0; i < 500; ++i)
        all.push_back(graph->addNode("n", type));
    // The nodes form a chain of 499 edges, so node 250 has one edge to each neighbour before the
    // release.
    for (int i = 1; i < 500; ++i)
        graph->addEdge("e", all[size_t(i - 1)], all[size_t(i)], type, false);
    NodePtr survivor = all[250];
    // With these references gone, the survivor is the one node the test still holds when the graph
    // goes.
    all.clear();
    // Held by reference, so the state set can still be examined after the graph and its type are
    // gone.
    osg::ref_ptr<osg::StateSet> shared = type->getStateSet();
    ASSERT_EQ(shared->getNumParents(), 500u);

    graph.reset();
    // Of 500 squares 499 die, and the parent that is left must be the survivor's own.
    ASSERT_EQ(shared->getNumParents(), 1u);
    EXPECT_EQ(shared->getParent(0), survivor->getDrawable(0));
    // The edges end with the graph, so a node that outlives it must not keep them in its own list.
    EXPECT_TRUE(survivor->getEdges()->isEmpty());
}

} // namespace

namespace {

// The same for edge labels, which all share the font's state set: the dying ones leave its
// parent list in one pass, a label still held elsewhere keeps its place.
TEST(GraphRelease, TakesDyingEdgeLabelsOutOfTheFontState)
{
    DataTest::setDefaultSettings();
    auto graph = std::make_unique<Data::Graph>(1, "simple", 0, 0, nullptr);
    Data::Type *type = graph->addType("node", typeSettings("1"));
    std::vector<NodePtr> nodes;
    for (int i = 0; i < 300; ++i)
        nodes.push_back(graph->addNode("n", type));
    std::vector<osg::ref_ptr<Data::Edge>> edges;
    for (int i = 1; i < 300; ++i)
        edges.push_back(graph->addEdge("e", nodes[size_t(i - 1)], nodes[size_t(i)], type, false));
    osg::ref_ptr<osgText::FadeText> kept;
    // Each edge keeps the label it creates. The variable is overwritten in each round and so holds
    // on to none but the last.
    for (const osg::ref_ptr<Data::Edge> &edge : edges)
        kept = edge->createLabel(edge->getName());
    // From here on the label of edge 100 is the one that has a holder outside the graph.
    kept = edges[100]->getLabelPointer();
    nodes.clear();
    edges.clear();
    osg::ref_ptr<osg::StateSet> shared = kept->getStateSet();
    ASSERT_TRUE(shared.valid());
    // The font's state set may have parents besides these labels, so the count is taken as a start
    // value and not expected to be exactly 299.
    const unsigned int before = shared->getNumParents();
    ASSERT_GE(before, 299u);

    graph.reset();
    // 299 labels less the one kept makes 298 that leave the list.
    EXPECT_EQ(shared->getNumParents(), before - 298u);
    const osg::StateSet::ParentList parents = shared->getParents();
    EXPECT_NE(std::find(parents.begin(), parents.end(), kept.get()), parents.end());
}

// A graph the scene draws in batches: its nodes come without a square of their own, by
// addNode and by addNodes alike, and get one when drawn on their own.
class BatchedGraphTest : public LazyDrawablesTest
{
protected:
    void SetUp() override
    {
        // The base class resets the settings, so it must run before the threshold is set. The
        // graph already exists by then, which means the threshold has to take effect when nodes
        // are added.
        LazyDrawablesTest::SetUp();
        App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes", "3");
    }
    // The threshold is a global setting and would otherwise change how later tests get their
    // squares.
    void TearDown() override { DataTest::setDefaultSettings(); }
};

TEST_F(BatchedGraphTest, NodesFromTheThresholdOnHaveNoSquare)
{
    NodePtr first = graph->addNode("a", type);
    NodePtr second = graph->addNode("b", type);
    NodePtr third = graph->addNode("c", type);
    // With a threshold of 3, the first two nodes get a square and the third, which brings the
    // count to 3, gets none.
    EXPECT_TRUE(first->hasSquareDrawable());
    EXPECT_EQ(second->getNumDrawables(), 1u);
    EXPECT_FALSE(third->hasSquareDrawable());
    EXPECT_EQ(third->getNumDrawables(), 0u);

    std::vector<Data::Graph::NodeRequest> requests;
    for (int i = 0; i < 4; ++i)
        requests.push_back({graph->reserveElementId(), "n", type, osg::Vec3f(float(i), 0, 0)});
    for (const NodePtr &node : graph->addNodes(requests)) {
        EXPECT_FALSE(node->hasSquareDrawable());
        EXPECT_EQ(node->getNumDrawables(), 0u);
    }
}

TEST_F(BatchedGraphTest, ColoursAndSelectionWithoutSquareAndTheSquareBuiltLater)
{
    std::vector<Data::Graph::NodeRequest> requests;
    for (int i = 0; i < 3; ++i)
        requests.push_back({graph->reserveElementId(), "n", type, osg::Vec3f()});
    // The batch counts as a whole: its three nodes reach the threshold together, so even the first
    // has no square. The node is copied out because the returned vector ends with this statement.
    const NodePtr node = graph->addNodes(requests).front();
    ASSERT_FALSE(node->hasSquareDrawable());
    // Colour, selection, label, outline and a reload work on a node without a square.
    node->setColor(osg::Vec4f(0, 1, 0, 1));
    EXPECT_EQ(node->getShownColor(), osg::Vec4f(0, 1, 0, 1));
    node->setSelected(true);
    // No selection colour is set, so selection shows as black, while the node's own green is kept
    // for later.
    EXPECT_EQ(node->getShownColor(), osg::Vec4f(0, 0, 0, 1));
    node->showLabel(true);
    node->addDrawable(node->getSquare().get());
    node->reloadConfig();
    EXPECT_FALSE(node->hasSquareDrawable());
    // Label and outline make two. With no square in front, the label stands at index 0.
    EXPECT_EQ(node->getNumDrawables(), 2u);
    EXPECT_EQ(node->getDrawable(0), node->getLabelPointer());

    node->buildSquareDrawable();
    ASSERT_TRUE(node->hasSquareDrawable());
    // The square goes to index 0, before label and outline, since other code reads it as drawable
    // 0.
    ASSERT_EQ(node->getNumDrawables(), 3u);
    osg::Geometry *square = node->getDrawable(0)->asGeometry();
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->getStateSet(), type->getStateSet().get());
    // The corners belong to the type and are shared as one array, hence the pointer comparison.
    EXPECT_EQ(square->getVertexArray(), type->getSquareCorners());
    // The colour array is fetched anew in each call, because a recolouring may give the square
    // another array.
    auto shownColour = [&] {
        return (*static_cast<const osg::Vec4Array *>(square->getColorArray()))[0];
    };
    // Built in the colour shown now: selected, hence black.
    EXPECT_EQ(shownColour(), osg::Vec4f(0, 0, 0, 1));
    node->setSelected(false);
    EXPECT_EQ(shownColour(), osg::Vec4f(0, 1, 0, 1));
    // Built once only.
    node->buildSquareDrawable();
    EXPECT_EQ(node->getNumDrawables(), 3u);
    EXPECT_EQ(node->getDrawable(0), square);
}

// Per-node drawing (setting absent) keeps a square for every node, however many.
TEST_F(LazyDrawablesTest, EveryNodeHasItsSquareWithoutBatches)
{
    std::vector<Data::Graph::NodeRequest> requests;
    // Far more nodes than the threshold of 3 above, once as a batch and then with one more by
    // addNode.
    for (int i = 0; i < 2500; ++i)
        requests.push_back({graph->reserveElementId(), "n", type, osg::Vec3f()});
    for (const NodePtr &node : graph->addNodes(requests))
        ASSERT_TRUE(node->hasSquareDrawable());
    EXPECT_TRUE(graph->addNode("last", type)->hasSquareDrawable());
}

} // namespace
