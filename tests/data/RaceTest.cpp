#include "DataTestSupport.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"

#include <osg/observer_ptr>

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>
#include <vector>

namespace {

// The layout thread moves nodes while the GUI thread draws them. Under ThreadSanitizer this
// reports any shared node or graph value that is not race-free.
TEST(NodeRace, WriterMovesWhileReaderDraws)
{
    DataTest::setDefaultSettings();
    Data::Graph graph(1, "simple", 0, 0, nullptr);
    Data::Type *type = graph.addType("node");
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    for (int i = 0; i < 64; ++i)
        nodes.push_back(graph.addNode("n", type, osg::Vec3f(float(i), 0, 0)));

    constexpr int rounds = 2000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The layout only reads the maps, with const access.
        const Data::Graph::NodeMap &index = *graph.getNodes();
        for (int round = 1; round <= rounds; ++round) {
            for (auto it = index.constBegin(); it != index.constEnd(); ++it) {
                Data::Node *node = it.value().get();
                if (node->isFixed())
                    continue;
                const osg::Vec3f force = node->getForce() + osg::Vec3f(1, 0, 0);
                node->setForce(force);
                node->setVelocity(force * 0.5f);
                node->setTargetPosition(osg::Vec3f(float(round), float(round), 0));
            }
            graph.setFrozen(round % 2 == 0);
        }
        done.store(true, std::memory_order_release);
    });

    int frames = 0;
    while (!done.load(std::memory_order_acquire) || frames < 10) {
        for (const osg::ref_ptr<Data::Node> &node : nodes) {
            const osg::Vec3f drawn = node->getCurrentPosition(true, 0.25f);
            EXPECT_TRUE(std::isfinite(drawn.x()) && std::isfinite(drawn.y()));
            (void)node->getVelocity();
        }
        // The GUI side drags one node and wakes the layout, as picking does.
        nodes[0]->setFixed(frames % 2 == 0);
        nodes[1]->setTargetPosition(osg::Vec3f(-1, -1, -1));
        graph.setFrozen(false);
        (void)graph.isFrozen();
        ++frames;
    }
    writer.join();

    EXPECT_EQ(nodes[5]->getTargetPosition(), osg::Vec3f(rounds, rounds, 0));
    EXPECT_EQ(nodes[5]->getForce(), osg::Vec3f(rounds, 0, 0));
    EXPECT_GT(frames, 0);
}

// Releasing a big graph lets elements die on several threads. Under ThreadSanitizer this
// reports any death that touches something shared without care; in any build, what is held
// elsewhere must survive whole and everything else must die.
struct ReleaseCase
{
    const char *name;
    // "Viewer.Display.BatchedMinNodes": nodes without a square of their own, or with one.
    const char *batchedFrom;
};

void PrintTo(const ReleaseCase &c, std::ostream *os)
{
    *os << c.name;
}

class GraphReleaseRace : public ::testing::TestWithParam<ReleaseCase>
{
protected:
    void TearDown() override { DataTest::setDefaultSettings(); }
};

TEST_P(GraphReleaseRace, ElementsDieOnSeveralThreadsAndTheHeldOnesSurvive)
{
    DataTest::setDefaultSettings();
    App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes",
                                              GetParam().batchedFrom);
    auto graph = std::make_unique<Data::Graph>(1, "big", 0, 0, nullptr);
    Data::Type *type = graph->addType("node");
    // Enough for several threads (a share takes some thousands of elements).
    const size_t count = 12000;
    std::vector<Data::Graph::NodeRequest> nodeRequests;
    for (size_t i = 0; i < count; ++i)
        nodeRequests.push_back(
            {graph->reserveElementId(), QStringLiteral("n"), type, osg::Vec3f(float(i), 0, 0)});
    std::vector<osg::ref_ptr<Data::Node>> nodes = graph->addNodes(nodeRequests);
    std::vector<Data::Graph::EdgeRequest> edgeRequests;
    for (size_t i = 0; i < count; ++i) {
        for (size_t step : {1, 7, 101})
            edgeRequests.push_back({graph->reserveElementId(), QString(), nodes[i].get(),
                                    nodes[(i + step) % count].get(), type, false});
    }
    std::vector<osg::ref_ptr<Data::Edge>> edges = graph->addEdges(edgeRequests);
    // A few with labels, a few held elsewhere.
    for (size_t i = 0; i < count; i += 997) {
        nodes[i]->getLabel();
        edges[i]->createLabel(QStringLiteral("e"));
    }
    const osg::ref_ptr<Data::Node> heldNode = nodes[5];
    // Labels share the font's state set: the dying ones must all leave its parent list.
    const osg::ref_ptr<osg::StateSet> labelState = heldNode->getLabel()->getStateSet();
    const osg::ref_ptr<Data::Edge> heldEdge = edges[3 * 200];
    const osg::ref_ptr<Data::Node> heldEnd = heldEdge->getSrcNode();
    std::vector<osg::observer_ptr<Data::Node>> watchedNodes(nodes.begin(), nodes.end());
    std::vector<osg::observer_ptr<Data::Edge>> watchedEdges(edges.begin(), edges.end());
    nodes.clear();
    edges.clear();

    graph.reset();
    size_t nodesLeft = 0;
    for (const osg::observer_ptr<Data::Node> &node : watchedNodes)
        nodesLeft += node.valid() ? 1 : 0;
    size_t edgesLeft = 0;
    for (const osg::observer_ptr<Data::Edge> &edge : watchedEdges)
        edgesLeft += edge.valid() ? 1 : 0;
    EXPECT_EQ(nodesLeft, 2u);
    EXPECT_EQ(edgesLeft, 1u);
    EXPECT_TRUE(heldNode->getEdges()->isEmpty());
    EXPECT_EQ(heldNode->getTargetPosition(), osg::Vec3f(5, 0, 0));
    EXPECT_FALSE(heldEdge->getSrcNode().valid());
    EXPECT_TRUE(heldEnd->getEdges()->isEmpty());
    ASSERT_TRUE(labelState.valid());
    ASSERT_EQ(labelState->getNumParents(), 1u);
    EXPECT_EQ(labelState->getParent(0), heldNode->getLabelPointer());
}

INSTANTIATE_TEST_SUITE_P(Drawings, GraphReleaseRace,
                         ::testing::Values(ReleaseCase{"batched", "1000"},
                                           ReleaseCase{"ownSquares", ""}),
                         [](const ::testing::TestParamInfo<ReleaseCase> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
