#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"

#include "DataTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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

} // namespace
