/*
 * Checks the OSG tree that GraphScene builds from a data graph: the number and order of the root's
 * children, and what update, reload, reloadConfig and setCamera do to them. Tests that need data
 * build the graph a - b - c, hand it to a scene and then look at the nodes beneath the root.
 * Calling update stands for one frame. Settings go through the shared ConfigStore and are written
 * before the scene is built. The graph is declared ahead of the scene and so outlives it, except
 * where the last test drops it by hand.
 */
#include "viewer/GraphScene.h"

#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/EdgeGroup.h"
#include "viewer/NodeGroup.h"

#include <gtest/gtest.h>
#include <osg/ClearNode>
#include <osg/Geode>

namespace {

using SceneTestGraphs::makeGraph;
using SceneTestGraphs::nodeType;

class GraphSceneTest : public ::testing::Test
{
protected:
    void SetUp() override { SceneTestGraphs::setDefaults(); }

    // a - b - c, a at the origin.
    std::unique_ptr<Data::Graph> smallGraph()
    {
        auto g = makeGraph();
        Data::Type *type = nodeType(g.get());
        auto a = g->addNode("a", type, osg::Vec3f(0, 0, 0));
        auto b = g->addNode("b", type, osg::Vec3f(8, 0, 0));
        auto c = g->addNode("c", type, osg::Vec3f(0, 8, 0));
        g->addEdge("ab", a, b, type, false);
        g->addEdge("bc", b, c, type, true);
        return g;
    }
};

TEST_F(GraphSceneTest, SixChildrenAfterConstructionAndSevenAfterTheFirstUpdate)
{
    // Without a graph the scene still has its fixed children. The first update adds a seventh, and
    // the second must not add an eighth.
    Vwr::GraphScene scene;
    osg::Group *root = scene.getRoot().get();
    EXPECT_EQ(root->getNumChildren(), 6u);
    EXPECT_TRUE(dynamic_cast<osg::ClearNode *>(root->getChild(0)));
    EXPECT_EQ(root->getChild(1), scene.getNodeGroup()->getGroup().get());
    EXPECT_EQ(root->getChild(2), scene.getEdgeGroup()->getGroup().get());
    EXPECT_EQ(root->getChild(3), scene.getMetaNodeGroup()->getGroup().get());
    EXPECT_EQ(root->getChild(4), scene.getMetaEdgeGroup()->getGroup().get());
    EXPECT_TRUE(scene.getCamera().valid());
    scene.update();
    EXPECT_EQ(root->getNumChildren(), 7u);
    scene.update();
    EXPECT_EQ(root->getNumChildren(), 7u);
}

TEST_F(GraphSceneTest, TwoReloadsInARowKeepTheSkyAndSevenChildren)
{
    auto graph = smallGraph();
    Vwr::GraphScene scene;
    osg::Node *sky = scene.getRoot()->getChild(0);
    scene.update();
    // The first reload follows an update, so it has to go from seven children back to six. The
    // second starts from six and must stay there: a part added without removing its forerunner
    // would show up in the count.
    scene.reload(graph.get());
    scene.reload(graph.get());
    EXPECT_EQ(scene.getRoot()->getNumChildren(), 6u);
    scene.update();
    EXPECT_EQ(scene.getRoot()->getNumChildren(), 7u);
    EXPECT_EQ(scene.getRoot()->getChild(0), sky);
    EXPECT_EQ(scene.getNodeGroup()->getAutoTransforms().size(), 3);
    // Each node hangs under one transform only: the first build's groups are gone.
    for (const auto &n : *graph->getNodes())
        EXPECT_EQ(n->getNumParents(), 1u);
}

TEST_F(GraphSceneTest, EdgesFaceTheSceneCamera)
{
    auto graph = smallGraph();
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    Vwr::GraphScene scene(graph.get(), camera);
    for (const auto &e : *graph->getEdges())
        EXPECT_EQ(e->getCamera(), camera);
    osg::ref_ptr<osg::Camera> other = new osg::Camera;
    scene.setCamera(other);
    for (const auto &e : *graph->getEdges())
        EXPECT_EQ(e->getCamera(), other);
}

TEST_F(GraphSceneTest, InterpolationDeniedPutsNodesAtScaledLayoutPositions)
{
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    conf->setValue("Viewer.Display.NodeDistanceScale", "3");
    // A slow speed, so that arriving in a single update can only be the work of
    // setInterpolationDenied.
    conf->setValue("Viewer.Display.InterpolationSpeed", "0.1");
    auto graph = smallGraph();
    Vwr::GraphScene scene(graph.get(), nullptr);
    for (const auto &n : *graph->getNodes())
        n->setTargetPosition(n->getTargetPosition() + osg::Vec3f(1, 2, 3));
    scene.setInterpolationDenied(true);
    scene.update();
    for (const auto &n : *graph->getNodes()) {
        // Node c, for example: its layout position (0, 8, 0) was moved to (1, 10, 3), and times 3
        // that is (3, 30, 9). Small whole numbers are exact in float, so plain equality is fine
        // here.
        const osg::Vec3f expected = n->getTargetPosition() * 3.0f;
        EXPECT_EQ(n->getCurrentPosition(), expected);
        EXPECT_EQ(scene.getNodeGroup()->getAutoTransforms().value(n->getId())->getPosition(),
                  osg::Vec3d(expected));
    }
}

TEST_F(GraphSceneTest, SpeedOneHalfHalvesTheDistanceEachUpdate)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Display.InterpolationSpeed", "0.5");
    auto graph = smallGraph();
    Vwr::GraphScene scene(graph.get(), nullptr);
    Data::Node *a = graph->getNodes()->first().get();
    // Start and target are 8 units apart. At speed 0.5 an update covers half of what is left, so
    // the distance goes from 8 to 4 and then to 2.
    a->setCurrentPosition(osg::Vec3f(0, 0, 0));
    a->setTargetPosition(osg::Vec3f(8, 0, 0));
    scene.update();
    EXPECT_FLOAT_EQ((osg::Vec3f(8, 0, 0) - a->getCurrentPosition()).length(), 4.0f);
    scene.update();
    EXPECT_FLOAT_EQ((osg::Vec3f(8, 0, 0) - a->getCurrentPosition()).length(), 2.0f);
}

TEST_F(GraphSceneTest, CustomNodesAppearAndDisappear)
{
    Vwr::GraphScene scene;
    osg::ref_ptr<osg::Node> overlay = new osg::Geode;
    scene.getCustomNodes().push_back(overlay);
    scene.update();
    osg::Group *custom = scene.getRoot()->getChild(scene.customNodesPosition)->asGroup();
    ASSERT_TRUE(custom);
    ASSERT_EQ(custom->getNumChildren(), 1u);
    EXPECT_EQ(custom->getChild(0), overlay.get());
    scene.getCustomNodes().clear();
    scene.update();
    // Fetched again, since the update may have put another group at this position and the old
    // pointer does not keep the former one alive.
    custom = scene.getRoot()->getChild(scene.customNodesPosition)->asGroup();
    EXPECT_EQ(custom->getNumChildren(), 0u);
    EXPECT_EQ(scene.getRoot()->getNumChildren(), 7u);
}

TEST_F(GraphSceneTest, EdgeLabelsHiddenAfterReloadAndReloadConfig)
{
    auto graph = smallGraph();
    Vwr::GraphScene scene(graph.get(), nullptr);
    // Counts the label drawables in the geode under the labels group. If that child is no group,
    // 99 is returned, which matches none of the counts expected here, so the check fails instead
    // of crashing.
    const auto labelCount = [&] {
        osg::Group *labels = scene.getRoot()->getChild(scene.labelsPosition)->asGroup();
        return labels ? labels->getChild(0)->asGeode()->getNumDrawables() : 99u;
    };
    // A node mask of 0 hides the subtree from ordinary traversals while the child keeps its place
    // in the root.
    EXPECT_EQ(scene.getRoot()->getChild(scene.labelsPosition)->getNodeMask(), 0u);
    // Built when first shown.
    EXPECT_EQ(labelCount(), 0u);
    scene.setEdgeLabelsVisible(true);
    EXPECT_EQ(scene.getRoot()->getChild(scene.labelsPosition)->getNodeMask(), 1u);
    EXPECT_EQ(labelCount(), 2u);
    // Hiding and showing again must reuse the two labels, one per edge; building them anew on top
    // of the old ones would give four.
    scene.setEdgeLabelsVisible(false);
    scene.setEdgeLabelsVisible(true);
    EXPECT_EQ(labelCount(), 2u);
    for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
        EXPECT_TRUE(edge->getLabelPointer());

    // Both reload and reloadConfig put the labels back to hidden, so a caller that wants them has
    // to switch them on again afterwards.
    scene.reload(graph.get());
    EXPECT_EQ(scene.getRoot()->getChild(scene.labelsPosition)->getNodeMask(), 0u);
    scene.setEdgeLabelsVisible(true);
    scene.update();
    scene.reloadConfig();
    EXPECT_EQ(scene.getRoot()->getNumChildren(), 7u);
    EXPECT_EQ(scene.getRoot()->getChild(scene.labelsPosition)->getNodeMask(), 0u);
    scene.setEdgeLabelsVisible(true);
    EXPECT_EQ(scene.getRoot()->getChild(scene.labelsPosition)->getNodeMask(), 1u);
}

TEST_F(GraphSceneTest, ReloadConfigReplacesTheSky)
{
    Vwr::GraphScene scene;
    // Held by ref_ptr so that the old sky stays allocated: were it freed, the new one could get
    // the same address and look unchanged.
    osg::ref_ptr<osg::Node> before = scene.getRoot()->getChild(0);
    scene.reloadConfig();
    EXPECT_NE(scene.getRoot()->getChild(0), before.get());
    EXPECT_TRUE(dynamic_cast<osg::ClearNode *>(scene.getRoot()->getChild(0)));
}

TEST_F(GraphSceneTest, NodeLabelsSwitchOnOrdinaryNodesOnly)
{
    auto graph = smallGraph();
    SceneTestGraphs::selectMetaLayout(graph.get());
    auto meta = graph->addNode("meta", graph->getNodeMetaType());
    Vwr::GraphScene scene(graph.get(), nullptr);
    scene.setNodeLabelsVisible(true);
    for (const auto &n : *graph->getNodes())
        EXPECT_TRUE(n->containsDrawable(n->getLabel().get()));
    EXPECT_FALSE(meta->containsDrawable(meta->getLabel().get()));
    scene.setNodeLabelsVisible(false);
    for (const auto &n : *graph->getNodes())
        EXPECT_FALSE(n->containsDrawable(n->getLabel().get()));
}

TEST_F(GraphSceneTest, MetaNodeAddedBetweenFramesGetsATransform)
{
    auto graph = smallGraph();
    SceneTestGraphs::selectMetaLayout(graph.get());
    Vwr::GraphScene scene(graph.get(), nullptr);
    scene.update();
    auto meta = graph->addNode("meta", graph->getNodeMetaType(), osg::Vec3f(1, 1, 1));
    auto edge =
        graph->addEdge("m", graph->getNodes()->first(), meta, graph->getEdgeMetaType(), false);
    scene.update();
    EXPECT_TRUE(scene.getMetaNodeGroup()->getAutoTransforms().contains(meta->getId()));
    EXPECT_EQ(scene.getMetaEdgeGroup()->getEdgeGeometry()->getNumPrimitiveSets(), 1u);
}

TEST_F(GraphSceneTest, ReloadDropsEveryReferenceToThePreviousGraph)
{
    auto graph = smallGraph();
    SceneTestGraphs::selectMetaLayout(graph.get());
    graph->addNode("meta", graph->getNodeMetaType());
    // An observer_ptr does not own its object and turns invalid once the object is deleted, which
    // makes it a probe for references left behind.
    std::vector<osg::observer_ptr<osg::Referenced>> watched;
    for (const auto &n : *graph->getNodes())
        watched.emplace_back(n.get());
    for (const auto &n : *graph->getMetaNodes())
        watched.emplace_back(n.get());
    for (const auto &e : *graph->getEdges())
        watched.emplace_back(e.get());

    Vwr::GraphScene scene(graph.get(), nullptr);
    scene.update();
    // The labels are shown first, so that whatever they hold on to is built and has to be let go
    // as well.
    scene.setEdgeLabelsVisible(true);
    scene.reload(nullptr);
    scene.update();
    // The graph owns its nodes and edges too, so it must go before the check; anything still valid
    // after this is held by the scene.
    graph.reset();
    for (const auto &w : watched)
        EXPECT_FALSE(w.valid());
    EXPECT_EQ(scene.getGraph(), nullptr);
    EXPECT_EQ(scene.getRoot()->getNumChildren(), 7u);
}

} // namespace
