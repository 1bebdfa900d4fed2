#include "viewer/EdgeLabelBudget.h"

#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/GraphScene.h"

#include <osg/Camera>
#include <osg/Geode>
#include <osgText/FadeText>

#include <gtest/gtest.h>
#include <set>

namespace {

using SceneTestGraphs::makeGraph;
using SceneTestGraphs::nodeType;

constexpr int EdgeRowLength = 20;

// A row of edges across +y, 10 apart (edge i joins (-5, 10 i) and (5, 10 i)), in front of
// the camera's first place; one edge behind it and one far off to the side.
class EdgeLabelBudgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTestGraphs::setDefaults();
        graph = makeGraph();
        Data::Type *type = nodeType(graph.get());
        Data::Type *road = graph->addType("road");
        const auto edgeAt = [&](const QString &name, float x, float y) {
            osg::ref_ptr<Data::Node> left = graph->addNode("l", type, osg::Vec3f(x - 5, y, 0));
            osg::ref_ptr<Data::Node> right = graph->addNode("r", type, osg::Vec3f(x + 5, y, 0));
            return graph->addEdge(name, left, right, road, false);
        };
        for (int i = 0; i < EdgeRowLength; ++i)
            row.push_back(edgeAt(QString::number(i), 0.0f, 10.0f * i));
        behind = edgeAt("behind", 0.0f, -150.0f);
        aside = edgeAt("aside", 3000.0f, 50.0f);
        camera = new osg::Camera;
        camera->setViewport(0, 0, 800, 600);
        camera->setProjectionMatrixAsPerspective(30.0, 800.0 / 600.0, 1.0, 10000.0);
        lookFrom(osg::Vec3d(0, -100, 0), osg::Vec3d(0, 1, 0));
        geode = new osg::Geode;
    }

    void lookFrom(const osg::Vec3d &eye, const osg::Vec3d &direction)
    {
        camera->setViewMatrixAsLookAt(eye, eye + direction, osg::Vec3d(0, 0, 1));
    }

    // The texts of the labels the geode draws.
    std::set<std::string> drawn() const
    {
        std::set<std::string> texts;
        for (unsigned int i = 0; i < geode->getNumDrawables(); ++i)
            if (auto *label = dynamic_cast<osgText::FadeText *>(geode->getDrawable(i)))
                texts.insert(label->getText().createUTF8EncodedString());
        return texts;
    }

    std::unique_ptr<Data::Graph> graph;
    std::vector<osg::ref_ptr<Data::Edge>> row;
    osg::ref_ptr<Data::Edge> behind;
    osg::ref_ptr<Data::Edge> aside;
    osg::ref_ptr<osg::Camera> camera;
    osg::ref_ptr<osg::Geode> geode;
};

TEST_F(EdgeLabelBudgetTest, LabelsTheNearestEdgesInViewAndBuildsNoOtherLabel)
{
    Vwr::EdgeLabelBudget budget(4);
    budget.setGraph(graph.get(), geode);
    budget.update(camera.get());
    EXPECT_TRUE(drawn().empty()) << "labels came while off";

    budget.setVisible(true);
    budget.update(camera.get());
    EXPECT_EQ(drawn(), (std::set<std::string>{"0", "1", "2", "3"}));
    // Labels are built for the chosen edges only.
    EXPECT_EQ(row[10]->getLabelPointer(), nullptr);
    EXPECT_EQ(behind->getLabelPointer(), nullptr);

    // From the far end looking back the other end of the row is nearest.
    lookFrom(osg::Vec3d(0, 10.0 * EdgeRowLength + 50, 0), osg::Vec3d(0, -1, 0));
    budget.update(camera.get());
    EXPECT_EQ(drawn(), (std::set<std::string>{"16", "17", "18", "19"}));
    EXPECT_EQ(budget.getShown().size(), 4u);

    budget.setVisible(false);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(EdgeLabelBudgetTest, SelectedFirstHiddenNeverAndLabelsAtTheMidpoints)
{
    Vwr::EdgeLabelBudget budget(3);
    budget.setGraph(graph.get(), geode);
    budget.setVisible(true);
    // Selected, though out of view.
    aside->setSelected(true);
    row[0]->setViewHidden(true);
    budget.update(camera.get());
    EXPECT_EQ(drawn(), (std::set<std::string>{"aside", "1", "2"}));
    EXPECT_EQ(aside->getLabelPointer()->getPosition(), osg::Vec3f(3000, 50, 0));

    // A label goes with its edge's ends.
    row[1]->getSrcNode()->setCurrentPosition(osg::Vec3f(-5, 10, 20));
    row[1]->getDstNode()->setCurrentPosition(osg::Vec3f(5, 10, 20));
    budget.update(camera.get());
    EXPECT_EQ(row[1]->getLabelPointer()->getPosition(), osg::Vec3f(0, 10, 20));

    aside->setSelected(false);
    row[0]->setViewHidden(false);
    budget.update(camera.get());
    EXPECT_EQ(drawn(), (std::set<std::string>{"0", "1", "2"}));
    // An edge removed from the graph loses its label at the next update.
    graph->removeEdge(row[0]);
    budget.update(camera.get());
    EXPECT_EQ(drawn(), (std::set<std::string>{"1", "2", "3"}));
}

TEST_F(EdgeLabelBudgetTest, ABigGraphIsLookedAtSliceBySlice)
{
    // 22 edges, 5 a slice: a pass takes five updates, except the first after switching on.
    Vwr::EdgeLabelBudget budget(2, 5);
    budget.setGraph(graph.get(), geode);
    budget.setVisible(true);
    budget.update(camera.get());
    EXPECT_EQ(drawn(), (std::set<std::string>{"0", "1"}));

    lookFrom(osg::Vec3d(0, 10.0 * EdgeRowLength + 50, 0), osg::Vec3d(0, -1, 0));
    for (int i = 0; i < 4; ++i) {
        budget.update(camera.get());
        EXPECT_EQ(drawn(), (std::set<std::string>{"0", "1"})) << i;
    }
    budget.update(camera.get());
    EXPECT_EQ(drawn(), (std::set<std::string>{"18", "19"}));

    // Switched off and on again: the whole pass at once.
    budget.setVisible(false);
    lookFrom(osg::Vec3d(0, -100, 0), osg::Vec3d(0, 1, 0));
    budget.setVisible(true);
    budget.update(camera.get());
    EXPECT_EQ(drawn(), (std::set<std::string>{"0", "1"}));
}

TEST_F(EdgeLabelBudgetTest, SceneUsesTheBudgetSettingAndWithoutItLabelsEveryEdge)
{
    App::ConfigStore::getInstance()->setValue("Viewer.Labels.MaxShownEdges", "2");
    Vwr::GraphScene scene(graph.get(), camera);
    ASSERT_TRUE(scene.getEdgeLabelBudget());
    scene.setEdgeLabelsVisible(true);
    scene.update();
    ASSERT_EQ(scene.getEdgeLabelBudget()->getShown().size(), 2u);
    EXPECT_EQ(scene.getEdgeLabelBudget()->getShown().front()->getGraph(), graph.get());
    const osg::Group *labels = scene.getRoot()->getChild(scene.labelsPosition)->asGroup();
    ASSERT_NE(labels, nullptr);
    EXPECT_NE(labels->getNodeMask(), 0u);
    EXPECT_EQ(labels->getChild(0)->asGeode()->getNumDrawables(), 2u);
    scene.setEdgeLabelsVisible(false);
    EXPECT_EQ(labels->getNodeMask(), 0u);
    EXPECT_EQ(labels->getChild(0)->asGeode()->getNumDrawables(), 0u);

    // Without the setting every edge gets its label when they are switched on.
    App::ConfigStore::getInstance()->setValue("Viewer.Labels.MaxShownEdges", "");
    scene.reloadConfig();
    EXPECT_FALSE(scene.getEdgeLabelBudget());
    scene.setEdgeLabelsVisible(true);
    const osg::Group *all = scene.getRoot()->getChild(scene.labelsPosition)->asGroup();
    EXPECT_EQ(all->getChild(0)->asGeode()->getNumDrawables(), unsigned(graph->getEdges()->size()));
}

} // namespace
