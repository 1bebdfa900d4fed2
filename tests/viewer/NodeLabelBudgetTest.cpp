/*
 * Checks which nodes carry a label when a limited number of labels goes to selected nodes and to
 * those nearest the camera, then how label size and text follow the settings. The budget tests
 * share a fixture with one graph and one camera: they switch the budget on, call update with the
 * camera and read the labels back off the nodes. A camera move or selection change shows at the
 * next update, while switching off clears labels at once. The settings tests write to the shared
 * configuration store, then look at a new label or a reloaded scene.
 */
#include "viewer/NodeLabelBudget.h"

#include "data/NodeDrawables.h"
#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/GraphScene.h"

#include <osg/Camera>
#include <osgText/Text>

#include <gtest/gtest.h>
#include <set>

namespace {

using SceneTestGraphs::makeGraph;
using SceneTestGraphs::nodeType;

constexpr int RowLength = 30;

class NodeLabelBudgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTestGraphs::setDefaults();
        graph = makeGraph();
        Data::Type *type = nodeType(graph.get());
        // A row of nodes along +y, 10 apart, in front of the camera's first place; three
        // nodes behind it and one far off to the side, out of its view.
        for (int i = 0; i < RowLength; ++i)
            row.push_back(graph->addNode(QString::number(i), type, osg::Vec3f(0, 10.0f * i, 0)));
        // These three share one name, so the graph's 34 nodes have only 32 distinct names, which
        // matters wherever names are counted.
        for (int i = 0; i < 3; ++i)
            behind.push_back(graph->addNode("behind", type, osg::Vec3f(0, -110.0f - i, 0)));
        // This is behind[3]. It lies 40 ahead of the first eye point but 2000 to the side, where
        // the view is only about 14 wide on either side at that depth (40 * tan 15° * 4/3).
        behind.push_back(graph->addNode("aside", type, osg::Vec3f(2000, -60, 0)));
        camera = new osg::Camera;
        camera->setViewport(0, 0, 800, 600);
        camera->setProjectionMatrixAsPerspective(30.0, 800.0 / 600.0, 1.0, 10000.0);
        lookFrom(osg::Vec3d(0, -100, 0), osg::Vec3d(0, 1, 0));
    }

    // The direction must not run along z, because z is the up vector and the view matrix would be
    // undefined.
    void lookFrom(const osg::Vec3d &eye, const osg::Vec3d &direction)
    {
        camera->setViewMatrixAsLookAt(eye, eye + direction, osg::Vec3d(0, 0, 1));
    }

    // The names of the labelled nodes.
    static std::set<QString> labelled(const Data::Graph &g)
    {
        // Being a set, this merges nodes of one name, so its size can be smaller than the number
        // of labelled nodes.
        std::set<QString> names;
        for (const auto &node : *g.getNodes()) {
            // A node can own a label that is not shown; it counts only while the label is among
            // the node's drawables.
            if (node->getLabelPointer() && node->containsDrawable(node->getLabelPointer()))
                names.insert(node->getName());
        }
        return names;
    }

    std::unique_ptr<Data::Graph> graph;
    std::vector<osg::ref_ptr<Data::Node>> row;
    std::vector<osg::ref_ptr<Data::Node>> behind;
    osg::ref_ptr<osg::Camera> camera;
};

std::set<QString> names(std::initializer_list<const char *> list)
{
    std::set<QString> result;
    for (const char *name : list)
        result.insert(QString::fromLatin1(name));
    return result;
}

} // namespace

TEST_F(NodeLabelBudgetTest, LabelsTheNearestNodesInViewThenFollowsTheCamera)
{
    Vwr::NodeLabelBudget budget(5);
    budget.setGraph(graph.get());
    budget.update(camera.get());
    EXPECT_TRUE(labelled(*graph).empty()) << "labels came while off";

    budget.setVisible(true);
    budget.update(camera.get());
    EXPECT_EQ(labelled(*graph), names({"0", "1", "2", "3", "4"}));

    // From the row's far end looking back the other end of the row is nearest.
    lookFrom(osg::Vec3d(0, 10.0 * RowLength + 50, 0), osg::Vec3d(0, -1, 0));
    budget.update(camera.get());
    EXPECT_EQ(labelled(*graph), names({"25", "26", "27", "28", "29"}));
    // The set of names would hide two nodes of one name, so the budget's own list is counted as
    // well. Five also means the labels 0 to 4 of the first view were given back.
    EXPECT_EQ(budget.getShown().size(), 5u);

    // No update follows, so hiding must take the labels off by itself.
    budget.setVisible(false);
    EXPECT_TRUE(labelled(*graph).empty());
}

TEST_F(NodeLabelBudgetTest, SelectedNodesAreLabelledFirst)
{
    // With three places, the two selected nodes take two and the nearest node in view, 0, gets the
    // last. Node 20 is in view but too far back to win a place by distance.
    Vwr::NodeLabelBudget budget(3);
    budget.setGraph(graph.get());
    budget.setVisible(true);
    row[20]->setSelected(true);
    // Selected, though out of view.
    behind[3]->setSelected(true);
    budget.update(camera.get());
    EXPECT_EQ(labelled(*graph), names({"0", "20", "aside"}));
    // Deselecting frees both places, and the next update fills them by distance again with 1 and
    // 2.
    row[20]->setSelected(false);
    behind[3]->setSelected(false);
    budget.update(camera.get());
    EXPECT_EQ(labelled(*graph), names({"0", "1", "2"}));
}

TEST_F(NodeLabelBudgetTest, FewerNodesThanTheBudgetAreAllLabelledWhenInView)
{
    Vwr::NodeLabelBudget budget(1000);
    budget.setGraph(graph.get());
    budget.setVisible(true);
    budget.update(camera.get());
    // The budget would cover all 34 nodes, but the four outside the view stay unlabelled, which
    // leaves the 30 of the row.
    EXPECT_EQ(labelled(*graph).size(), size_t(RowLength));
    // A node removed from the graph loses its label at the next update.
    osg::ref_ptr<Data::Node> gone = row[3];
    graph->removeNode(gone);
    budget.update(camera.get());
    EXPECT_FALSE(gone->containsDrawable(gone->getLabelPointer()));
}

TEST_F(NodeLabelBudgetTest, SceneUsesTheBudgetSettingAndKeepsLabelsOnAcrossAReload)
{
    // Set before the scene is built, so that the scene starts out with a budget.
    App::ConfigStore::getInstance()->setValue("Viewer.Labels.MaxShown", "4");
    Vwr::GraphScene scene(graph.get(), camera);
    ASSERT_TRUE(scene.getNodeLabelBudget());
    scene.setNodeLabelsVisible(true);
    scene.update();
    EXPECT_EQ(labelled(*graph), names({"0", "1", "2", "3"}));

    // Labels are not switched on again for this graph; the scene has to carry that state over the
    // reload itself.
    auto other = makeGraph();
    other->addNode("single", nodeType(other.get()), osg::Vec3f(0, 10, 0));
    scene.reload(other.get());
    scene.update();
    EXPECT_EQ(labelled(*other), names({"single"}));

    // Without the setting every node is labelled again, at once.
    scene.reload(graph.get());
    App::ConfigStore::getInstance()->setValue("Viewer.Labels.MaxShown", "");
    scene.reloadConfig();
    // Names are counted here, not nodes: 30 for the row, one for the three nodes called "behind"
    // and one for "aside". No update runs first.
    EXPECT_FALSE(scene.getNodeLabelBudget());
    // The row, "behind" (three nodes of one name) and "aside".
    EXPECT_EQ(labelled(*graph).size(), size_t(RowLength + 2));
}

TEST(LabelSize, ScreenSizeSettingGivesPixelsWithinLimits)
{
    SceneTestGraphs::setDefaults();
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    struct Case
    {
        const char *setting;
        osgText::Text::CharacterSizeMode mode;
        float height;
    };
    // With no setting or a negative one, the label is sized in scene units and a size of 2 gives a
    // height of 2.75. A positive setting is a height in pixels held between 6 and 96, so 2 becomes
    // 6 and 1000 becomes 96.
    for (const Case &c : {Case{"", osgText::Text::OBJECT_COORDS, 2.75f},
                          Case{"15", osgText::Text::SCREEN_COORDS, 15.0f},
                          Case{"2", osgText::Text::SCREEN_COORDS, 6.0f},
                          Case{"1000", osgText::Text::SCREEN_COORDS, 96.0f},
                          Case{"-3", osgText::Text::OBJECT_COORDS, 2.75f}}) {
        conf->setValue("Viewer.Labels.ScreenSize", c.setting);
        // The label is made anew for each case, after the setting is written, since the size is
        // checked on a fresh label.
        osg::ref_ptr<osgText::FadeText> label = Data::createLabel(2.0f, QStringLiteral("x"));
        EXPECT_EQ(label->getCharacterSizeMode(), c.mode) << c.setting;
        EXPECT_FLOAT_EQ(label->getCharacterHeight(), c.height) << c.setting;
    }
    // The store is shared by the whole process, so the setting is cleared for the tests that run
    // later.
    conf->setValue("Viewer.Labels.ScreenSize", "");
}

TEST(LabelAttributes, ReloadConfigRelabelsTheNodes)
{
    SceneTestGraphs::setDefaults();
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    conf->setValue("Viewer.Labels.Attributes", "");
    auto graph = makeGraph();
    Data::AttributeKey title;
    title.id = QStringLiteral("d0");
    title.name = QStringLiteral("title");
    title.type = QStringLiteral("string");
    graph->setAttributeKeys({title});
    // The name differs from the title value "Alpha", so the checks can tell which of the two the
    // label shows.
    auto node = graph->addNode("d0:Alpha", nodeType(graph.get()));
    node->setData({{0, QStringLiteral("Alpha")}});
    Vwr::GraphScene scene(graph.get(), nullptr);
    scene.setNodeLabelsVisible(true);
    ASSERT_EQ(node->getLabelText(), QStringLiteral("d0:Alpha"));

    // The graph's only key is called title, so the expected text is that key's value.
    conf->setValue("Viewer.Labels.Attributes", "name, title");
    scene.reloadConfig();
    EXPECT_EQ(node->getLabelText(), QStringLiteral("Alpha"));
    // The drawable is checked as well as the node's text, as it already exists and could go on
    // showing the old string.
    EXPECT_EQ(QString::fromStdString(node->getLabel()->getText().createUTF8EncodedString()),
              QStringLiteral("Alpha"));
    conf->setValue("Viewer.Labels.Attributes", "");
    scene.reloadConfig();
    EXPECT_EQ(node->getLabelText(), QStringLiteral("d0:Alpha"));
}
