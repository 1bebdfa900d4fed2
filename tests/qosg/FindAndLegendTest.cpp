#include "app/Runtime.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/AttributePanel.h"
#include "qosg/CoreWindow.h"
#include "qosg/HoverTip.h"
#include "qosg/LegendPanel.h"
#include "qosg/Notifier.h"
#include "qosg/SearchBar.h"
#include "qosg/ViewerQT.h"
#include "tests/common/TestUtil.h"
#include "tests/qosg/ApplicationCore.h"
#include "viewer/AttributeMapping.h"
#include "viewer/CameraManipulator.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeFraming.h"
#include "viewer/PickHandler.h"
#include "viewer/ViewState.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The application core as main() builds it, its event loop left at once (see CoreWindowTest).
App::Runtime *core()
{
    return TestCore::applicationCore();
}

// Five people and cities (fixture qosg/people.graphml), loaded once, the layout paused so
// that nothing moves under the camera.
class FindAndLegendTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        ASSERT_NE(core(), nullptr);
        window = core()->coreWindow;
        viewer = window->getViewerWidget();
        picker = viewer->getPickHandler();
        search = window->getSearchBar();
        legend = window->getLegendPanel();
        state = window->getViewState();
        ASSERT_NE(search, nullptr);
        ASSERT_NE(legend, nullptr);
        ASSERT_NE(state, nullptr);
        graph = Manager::GraphManager::getInstance()->getActiveGraph();
        if (!graph || graph->getNodes()->size() != 5)
            loadPeople();
        ASSERT_NE(graph, nullptr);
        picker->unselectPickedNodes();
        picker->unselectPickedEdges();
        search->clear();
        window->getNodeFraming()->setGlideTime(0);
        legend->show();
        // Whatever the mouse rested on last no longer counts.
        window->getAttributePanel()->setHovered(nullptr, nullptr);
        // Shortcuts reach only the active window. Other test programs on the same display
        // take the focus when they show a window, so activation is asked for until it holds.
        ASSERT_TRUE(TestUtil::waitFor(
            [this] {
                window->activateWindow();
                return QTest::qWaitForWindowActive(window, 250);
            },
            15000));
    }

    // The fixture afresh (a test that changed colours leaves it so for the others).
    void loadPeople()
    {
        Manager::GraphManager *manager = Manager::GraphManager::getInstance();
        ASSERT_TRUE(window->loadGraphFile(TestUtil::dataFile("qosg/people.graphml")));
        graph = manager->getActiveGraph();
        ASSERT_NE(graph, nullptr);
        // A load plays the new layout whatever the button said: played, then paused.
        if (!window->getIsPlaying())
            window->playPause();
        window->playPause();
        ASSERT_TRUE(TestUtil::waitFor([&] { return !window->layoutThread->isLayoutRunning(); }));
        // Apart on a line, where the paused view shows them from the next frame on.
        float x = -100.0f;
        for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes()) {
            node->setTargetPosition(osg::Vec3f(x, 0.3f * x, 0.0f));
            x += 50.0f;
        }
        frames();
    }

    // The camera close in front of one node, which then lies under the view's centre once
    // the view has drawn a frame from there.
    void lookAt(Data::Node *node)
    {
        window->getNodeFraming()->frame({node});
        QOSG::HoverTip *tip = window->getHoverTip();
        const QPoint middle(viewer->width() / 2, viewer->height() / 2);
        EXPECT_TRUE(TestUtil::waitFor(
            [&] {
                tip->probe(middle);
                return tip->getNode() == node;
            },
            5000));
    }

    Data::Node *nodeNamed(const QString &part) const
    {
        for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
            if (node->getName().contains(part))
                return node.get();
        return nullptr;
    }

    Data::Type *typeNamed(const QString &name) const
    {
        const QList<Data::Type *> types = graph->getTypesByName(name);
        return types.isEmpty() ? nullptr : types.first();
    }

    QString countText() const
    {
        return search->findChild<QLabel *>(QStringLiteral("searchCount"))->text();
    }

    // Lets the view draw a few frames (cull first: picking needs the turned squares).
    void frames(int ms = 150) { QTest::qWait(ms); }

    QOSG::CoreWindow *window = nullptr;
    QOSG::ViewerQT *viewer = nullptr;
    Vwr::PickHandler *picker = nullptr;
    QOSG::SearchBar *search = nullptr;
    QOSG::LegendPanel *legend = nullptr;
    Vwr::ViewState *state = nullptr;
    Data::Graph *graph = nullptr;
};

TEST_F(FindAndLegendTest, CtrlFFocusesTheFieldAndTypingCountsTheMatches)
{
    viewer->setFocus();
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(TestUtil::waitFor([&] { return search->getField()->hasFocus(); }, 2000));
    // Katarina and Karel, and the three edges whose names hold their ids.
    QTest::keyClicks(search->getField(), "ka");
    EXPECT_EQ(countText(), "5 matches");
    QTest::keyClicks(search->getField(), "t");
    EXPECT_EQ(countText(), "3 matches");
    QTest::keyClicks(search->getField(), "arina m");
    EXPECT_EQ(countText(), "1 match");
    QTest::keyClicks(search->getField(), "x");
    EXPECT_EQ(countText(), "no match");
    // Counting selects nothing.
    EXPECT_TRUE(picker->getPickedNodes().isEmpty());
    QTest::keyClick(search->getField(), Qt::Key_Escape);
    EXPECT_TRUE(search->getField()->text().isEmpty());
    EXPECT_TRUE(countText().isEmpty());
}

TEST_F(FindAndLegendTest, EnterSelectsEveryMatchAndFramesThem)
{
    search->getField()->setFocus();
    QTest::keyClicks(search->getField(), "OSTRAVA");
    QTest::keyClick(search->getField(), Qt::Key_Return);
    const Vwr::PickHandler::NodeList picked = picker->getPickedNodes();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_TRUE(picker->getPickedEdges().isEmpty());
    EXPECT_EQ(picked.first().get(), nodeNamed("Ostrava"));
    EXPECT_TRUE(picked.first()->isSelected());
    // The camera looks at the node from close by.
    osg::Vec3d center;
    double distance = 0.0;
    ASSERT_TRUE(Vwr::NodeFraming::target(picked, center, distance));
    EXPECT_LT((viewer->getCameraManipulator()->getCenter()
               - osg::Vec3d(picked.first()->getCurrentPosition()))
                  .length(),
              1e-3);
    EXPECT_DOUBLE_EQ(viewer->getCameraManipulator()->getDistance(), distance);

    // Several matches: all selected, all in view; every edge holds an "r" too (in its name
    // or its type "road").
    EXPECT_EQ(search->search("r"), 10);
    EXPECT_EQ(picker->getPickedNodes().size(), 5);
    EXPECT_EQ(picker->getPickedEdges().size(), 5);
    frames();
    const osg::Matrixd toWindow =
        viewer->getCamera()->getViewMatrix() * viewer->getCamera()->getProjectionMatrix();
    for (const osg::ref_ptr<Data::Node> &node : picker->getPickedNodes()) {
        const osg::Vec3d p = osg::Vec3d(node->getCurrentPosition()) * toWindow;
        EXPECT_LT(std::abs(p.x()), 1.0) << node->getName().toStdString();
        EXPECT_LT(std::abs(p.y()), 1.0) << node->getName().toStdString();
    }
}

TEST_F(FindAndLegendTest, F3AndShiftF3StepThroughTheMatches)
{
    search->getField()->setText(QStringLiteral("00"));
    // The three populations, in id order.
    const QList<Data::Node *> expected = {nodeNamed("Brno"), nodeNamed("Praha"),
                                          nodeNamed("Ostrava")};
    for (int step = 0; step < 4; ++step) {
        QTest::keyClick(window, Qt::Key_F3);
        const Vwr::PickHandler::NodeList picked = picker->getPickedNodes();
        ASSERT_EQ(picked.size(), 1) << step;
        EXPECT_EQ(picked.first().get(), expected[step % 3]) << step;
        EXPECT_LT((viewer->getCameraManipulator()->getCenter()
                   - osg::Vec3d(picked.first()->getCurrentPosition()))
                      .length(),
                  1e-3);
    }
    // Back from Brno (where the fourth step came round to) to Ostrava, then Praha.
    QTest::keyClick(window, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(picker->getPickedNodes().first().get(), expected[2]);
    QTest::keyClick(window, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(picker->getPickedNodes().first().get(), expected[1]);
}

TEST_F(FindAndLegendTest, EdgesAreFoundSelectedFramedAndSteppedThrough)
{
    // The two roads by their type's value: both selected, their ends in view.
    EXPECT_EQ(search->search("road"), 2);
    EXPECT_TRUE(picker->getPickedNodes().isEmpty());
    const Vwr::PickHandler::EdgeList roads = picker->getPickedEdges();
    ASSERT_EQ(roads.size(), 2);
    for (const osg::ref_ptr<Data::Edge> &edge : roads)
        EXPECT_TRUE(edge->isSelected());
    frames();
    const osg::Matrixd toWindow =
        viewer->getCamera()->getViewMatrix() * viewer->getCamera()->getProjectionMatrix();
    for (const char *end : {"Brno", "Praha", "Ostrava"}) {
        const osg::Vec3d p = osg::Vec3d(nodeNamed(end)->getCurrentPosition()) * toWindow;
        EXPECT_LT(std::abs(p.x()), 1.0) << end;
        EXPECT_LT(std::abs(p.y()), 1.0) << end;
    }
    // F3 (its shortcut is tested above) goes from one road to the other, each framed between
    // its ends.
    for (int step = 0; step < 3; ++step) {
        search->findNext();
        ASSERT_EQ(picker->getPickedEdges().size(), 1) << step;
        const osg::ref_ptr<Data::Edge> edge = picker->getPickedEdges().first();
        EXPECT_EQ(edge, roads[step % 2]) << step;
        const osg::Vec3d middle = (osg::Vec3d(edge->getSrcNode()->getCurrentPosition())
                                   + osg::Vec3d(edge->getDstNode()->getCurrentPosition()))
                                  * 0.5;
        EXPECT_LT((viewer->getCameraManipulator()->getCenter() - middle).length(), 1e-3);
    }
    // A value of an edge's attribute.
    EXPECT_EQ(search->search("205"), 1);
    ASSERT_EQ(picker->getPickedEdges().size(), 1);
    EXPECT_EQ(picker->getPickedEdges().first()->getSrcNode().get(), nodeNamed("Brno"));
}

TEST_F(FindAndLegendTest, LegendListsTypesWithCountsNodesAndEdgesApart)
{
    QTreeWidget *tree = legend->getTypeTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    struct Row
    {
        const char *type;
        bool forNodes;
        const char *count;
    };
    for (const Row &row :
         {Row{"person", true, "2"}, Row{"city", true, "3"}, Row{"lives", false, "2"},
          Row{"knows_directed", false, "1"}, Row{"road", false, "2"}}) {
        QTreeWidgetItem *item = legend->rowOf(typeNamed(row.type), row.forNodes);
        ASSERT_NE(item, nullptr) << row.type;
        EXPECT_EQ(item->text(0), row.type);
        EXPECT_EQ(item->text(1), row.count) << row.type;
        EXPECT_EQ(item->checkState(0), Qt::Checked);
        // The swatch shows the type's colour.
        const QImage swatch = item->icon(0).pixmap(14, 14).toImage();
        const osg::Vec4f color = typeNamed(row.type)->getSettingsColor();
        EXPECT_NEAR(qRed(swatch.pixel(7, 7)), color.r() * 255, 2) << row.type;
        EXPECT_NEAR(qGreen(swatch.pixel(7, 7)), color.g() * 255, 2) << row.type;
    }
    EXPECT_EQ(legend->rowOf(typeNamed("person"), false), nullptr);
    EXPECT_EQ(legend->rowOf(typeNamed("road"), true), nullptr);
}

TEST_F(FindAndLegendTest, ClickingATypeSelectsItsElements)
{
    QTreeWidget *tree = legend->getTypeTree();
    QTreeWidgetItem *city = legend->rowOf(typeNamed("city"), true);
    ASSERT_NE(city, nullptr);
    tree->scrollToItem(city);
    const QRect rect = tree->visualItemRect(city);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(rect.right() - 4, rect.center().y()));
    EXPECT_EQ(picker->getPickedNodes().size(), 3);
    for (const osg::ref_ptr<Data::Node> &node : picker->getPickedNodes())
        EXPECT_EQ(node->getType(), typeNamed("city"));

    QTreeWidgetItem *road = legend->rowOf(typeNamed("road"), false);
    const QRect roadRect = tree->visualItemRect(road);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(roadRect.right() - 4, roadRect.center().y()));
    EXPECT_TRUE(picker->getPickedNodes().isEmpty());
    EXPECT_EQ(picker->getPickedEdges().size(), 2);
}

TEST_F(FindAndLegendTest, UncheckingATypeHidesItFromViewAndPickingButNotFromTheLayout)
{
    Data::Node *brno = nodeNamed("Brno");
    ASSERT_NE(brno, nullptr);
    lookAt(brno);
    QOSG::HoverTip *tip = window->getHoverTip();
    const QPoint middle(viewer->width() / 2, viewer->height() / 2);
    ASSERT_EQ(tip->getNode(), brno);

    QTreeWidgetItem *city = legend->rowOf(typeNamed("city"), true);
    picker->selectElements({brno}, {});
    city->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(state->isTypeHidden(typeNamed("city"), true));
    EXPECT_EQ(brno->getNodeMask(), 0u);
    // Hidden: no longer selected, found under the mouse or by a click.
    EXPECT_TRUE(picker->getPickedNodes().isEmpty());
    frames();
    tip->probe(middle);
    EXPECT_EQ(tip->getNode(), nullptr);
    // Still in the graph the layout moves.
    EXPECT_EQ(graph->getNodes()->value(brno->getId()).get(), brno);
    // Its roads are hidden with it.
    for (const osg::ref_ptr<Data::Edge> &edge : *brno->getEdges())
        EXPECT_TRUE(edge->isViewHidden());

    city->setCheckState(0, Qt::Checked);
    EXPECT_NE(brno->getNodeMask(), 0u);
    EXPECT_TRUE(TestUtil::waitFor(
        [&] {
            tip->probe(middle);
            return tip->getNode() == brno;
        },
        5000));
}

TEST_F(FindAndLegendTest, HoveringHalfASecondShowsTheLabel)
{
    Data::Node *praha = nodeNamed("Praha");
    lookAt(praha);
    QOSG::HoverTip *tip = window->getHoverTip();
    Data::Node *seen = nullptr;
    QObject listening;
    QObject::connect(tip, &QOSG::HoverTip::hovered, &listening,
                     [&](Data::Node *node, Data::Edge *) { seen = node; });
    // Moves as the window system hands them to the view (sent to it directly: on a display
    // shared with other test windows the real pointer may be over another window).
    const auto moveTo = [&](const QPoint &pos) {
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(viewer->mapToGlobal(pos)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewer, &move);
    };
    moveTo(QPoint(5, 5));
    ASSERT_TRUE(TestUtil::waitFor([&] { return !tip->getNode(); }, 3000));
    seen = nullptr;
    moveTo(QPoint(viewer->width() / 2, viewer->height() / 2));
    QTest::qWait(QOSG::HoverTip::delayMs / 2);
    EXPECT_EQ(seen, nullptr) << "shown before the half second";
    // A window another test program maps under the real pointer sends the view a leave event,
    // which rightly cancels the wait; the pointer then comes back to rest where it was.
    ASSERT_TRUE(TestUtil::waitFor(
        [&] {
            if (!seen
                && !TestUtil::waitFor([&] { return seen != nullptr; }, 3 * QOSG::HoverTip::delayMs))
                moveTo(QPoint(viewer->width() / 2, viewer->height() / 2));
            return seen != nullptr;
        },
        10000));
    EXPECT_EQ(seen, praha);
    EXPECT_TRUE(tip->getText().contains(QStringLiteral("Praha")));
}

TEST_F(FindAndLegendTest, HighlightNeighboursDimsTheRestAndRestores)
{
    QAction *toggle = window->getHighlightNeighboursAction();
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(toggle->isCheckable());
    Data::Node *brno = nodeNamed("Brno");
    picker->selectElements({brno}, {});
    toggle->trigger();
    EXPECT_TRUE(state->isNeighbourHighlight());
    EXPECT_FALSE(brno->isDimmed());
    EXPECT_FALSE(nodeNamed("Katarina")->isDimmed());
    EXPECT_FALSE(nodeNamed("Praha")->isDimmed());
    EXPECT_FALSE(nodeNamed("Ostrava")->isDimmed());
    EXPECT_TRUE(nodeNamed("Karel")->isDimmed());
    // A new selection moves the lit part.
    picker->selectElements({nodeNamed("Karel")}, {});
    EXPECT_FALSE(nodeNamed("Karel")->isDimmed());
    EXPECT_TRUE(nodeNamed("Ostrava")->isDimmed());
    toggle->trigger();
    EXPECT_FALSE(state->isNeighbourHighlight());
    for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
        EXPECT_FALSE(node->isDimmed());
    for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
        EXPECT_FALSE(edge->isDimmed());
}

} // namespace

namespace {

TEST_F(FindAndLegendTest, SearchFindsAttributeValues)
{
    // 1300000 is Praha's population: a value, not part of a name the reader builds alone.
    EXPECT_EQ(search->search("1300000"), 1);
    EXPECT_EQ(picker->getPickedNodes().first().get(), nodeNamed("Praha"));
}

TEST_F(FindAndLegendTest, AttributePanelShowsTheSelectedNodeUnderDeclaredNames)
{
    QOSG::AttributePanel *panel = window->getAttributePanel();
    ASSERT_NE(panel, nullptr);
    Data::Node *brno = nodeNamed("Brno");
    picker->selectElements({brno}, {});
    QTableWidget *table = panel->getTable();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 0)->text(), "type");
    EXPECT_EQ(table->item(0, 1)->text(), "city");
    EXPECT_EQ(table->item(1, 0)->text(), "name");
    EXPECT_EQ(table->item(1, 1)->text(), "Brno");
    EXPECT_EQ(table->item(2, 0)->text(), "population");
    EXPECT_EQ(table->item(2, 1)->text(), "380000");
    EXPECT_TRUE(panel->getDetails()->text().contains("city"));
    EXPECT_TRUE(panel->getDetails()->text().contains("Degree: 3"));
    // Katarina, Praha and Ostrava, in id order; a click selects and frames one.
    QListWidget *list = panel->getNeighbours();
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(1)->text().contains("Praha"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(picker->getPickedNodes().size(), 1);
    EXPECT_EQ(picker->getPickedNodes().first().get(), nodeNamed("Praha"));
    EXPECT_LT((viewer->getCameraManipulator()->getCenter()
               - osg::Vec3d(nodeNamed("Praha")->getCurrentPosition()))
                  .length(),
              1e-3);

    // A directed edge gives in, out and total; several selected give counts per type.
    picker->selectElements({nodeNamed("Katarina")}, {});
    EXPECT_TRUE(panel->getDetails()->text().contains("0 in, 1 out, 2 in all"));
    picker->selectElements({nodeNamed("Brno"), nodeNamed("Praha"), nodeNamed("Karel")}, {});
    EXPECT_TRUE(panel->getTitle()->text().startsWith("3 nodes"));
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "nodes: city");
    EXPECT_EQ(table->item(0, 1)->text(), "2");
    EXPECT_EQ(table->item(1, 0)->text(), "nodes: person");
    EXPECT_EQ(table->item(1, 1)->text(), "1");
}

TEST_F(FindAndLegendTest, ColourByANumericAttributeShowsAGradientAndTypesComeBack)
{
    QComboBox *colors = legend->getColorChoice();
    const int population = colors->findText("Nodes by population");
    ASSERT_GE(population, 0);
    const osg::Vec4f personColor = nodeNamed("Karel")->getShownColor();
    colors->setCurrentIndex(population);
    emit colors->activated(population);
    EXPECT_EQ(state->getColorAttribute(true), "population");
    EXPECT_EQ(state->getColorMapping(true).kind, Vwr::ColorMapping::Kind::Numeric);
    // Ostrava the smallest, Praha the largest; people have no population.
    EXPECT_EQ(nodeNamed("Ostrava")->getShownColor(), Vwr::AttributeMapping::viridis(0.0));
    EXPECT_EQ(nodeNamed("Praha")->getShownColor(), Vwr::AttributeMapping::viridis(1.0));
    EXPECT_EQ(nodeNamed("Karel")->getShownColor(), Vwr::AttributeMapping::missingColor());
    // The type keeps its colour; the legend shows the range.
    EXPECT_EQ(nodeNamed("Karel")->getColor(), personColor);
    QTreeWidget *mapping = legend->getMappingTree();
    ASSERT_EQ(mapping->topLevelItemCount(), 1);
    EXPECT_EQ(mapping->topLevelItem(0)->child(0)->text(0), "280000");
    EXPECT_EQ(mapping->topLevelItem(0)->child(4)->text(0), "1.3e+06");

    const int km = colors->findText("Edges by km");
    ASSERT_GE(km, 0);
    emit colors->activated(km);
    EXPECT_TRUE(state->getColorAttribute(true).isEmpty());
    EXPECT_EQ(nodeNamed("Karel")->getShownColor(), personColor);

    emit colors->activated(0);
    EXPECT_TRUE(state->getColorAttribute(false).isEmpty());
    EXPECT_EQ(mapping->topLevelItemCount(), 0);
    for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
        EXPECT_FALSE(edge->hasViewColor());
}

TEST_F(FindAndLegendTest, ApplyingTheColouringFromTheLegendKeepsItAfterByType)
{
    QAction *apply = window->findChild<QAction *>(QStringLiteral("applyColorMapping"));
    ASSERT_NE(apply, nullptr);
    QPushButton *button = legend->getApplyButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    QComboBox *colors = legend->getColorChoice();
    const int population = colors->findText("Nodes by population");
    ASSERT_GE(population, 0);
    colors->setCurrentIndex(population);
    emit colors->activated(population);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    const osg::Vec4f praha = nodeNamed("Praha")->getShownColor();
    const osg::Vec4f cityColor = typeNamed("city")->getSettingsColor();

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(colors->currentIndex(), 0);
    EXPECT_TRUE(state->getColorAttribute(true).isEmpty());
    EXPECT_EQ(nodeNamed("Praha")->getColor(), praha);
    EXPECT_EQ(nodeNamed("Ostrava")->getShownColor(), Vwr::AttributeMapping::viridis(0.0));
    // Both people lack a population: one grey for the whole type, shown by the legend; the
    // cities differ and their type keeps its colour.
    const osg::Vec4f grey = Vwr::AttributeMapping::missingColor();
    EXPECT_EQ(typeNamed("person")->getSettingsColor(), grey);
    EXPECT_EQ(typeNamed("city")->getSettingsColor(), cityColor);
    const QImage swatch =
        legend->rowOf(typeNamed("person"), true)->icon(0).pixmap(14, 14).toImage();
    EXPECT_NEAR(qGreen(swatch.pixel(7, 7)), grey.g() * 255, 2);
    // "By type" shows the same.
    emit colors->activated(0);
    EXPECT_EQ(nodeNamed("Karel")->getShownColor(), grey);

    loadPeople();
    picker->unselectPickedNodes();
}

TEST_F(FindAndLegendTest, SizeByAnAttribute)
{
    QComboBox *sizes = legend->getSizeChoice();
    const int population = sizes->findText("By population");
    ASSERT_GE(population, 0);
    emit sizes->activated(population);
    EXPECT_EQ(state->getSizeSource(), Vwr::ViewState::SizeSource::Attribute);
    emit sizes->activated(0);
    EXPECT_EQ(state->getSizeSource(), Vwr::ViewState::SizeSource::Uniform);
}

} // namespace

namespace {

// A search asked for before there is a graph (the command line's --find while the file
// loads) runs once the scene shows one; a graph without nodes does not end the wait.
TEST(SearchBarAlone, SearchOnceShownWaitsForAGraph)
{
    Vwr::GraphScene scene;
    osg::ref_ptr<Vwr::PickHandler> picker = new Vwr::PickHandler(nullptr, &scene);
    QOSG::SearchBar bar(&scene, picker.get(), nullptr);
    bar.searchOnceShown(QStringLiteral("beta"));
    EXPECT_TRUE(bar.getMatches().isEmpty());
    EXPECT_EQ(bar.getField()->text(), "beta");

    Data::Graph empty(1, QStringLiteral("empty"), 0, 0, nullptr);
    scene.reload(&empty);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.getMatches().isEmpty());

    Data::Graph graph(2, QStringLiteral("two"), 0, 0, nullptr);
    Data::Type *type = graph.addType(QStringLiteral("node"));
    graph.addNode(QStringLiteral("alpha"), type);
    osg::ref_ptr<Data::Node> beta = graph.addNode(QStringLiteral("Beta"), type);
    scene.reload(&graph);
    ASSERT_TRUE(TestUtil::waitFor([&] { return !bar.getMatches().isEmpty(); }, 2000));
    ASSERT_EQ(bar.getMatches().size(), 1);
    EXPECT_EQ(bar.getMatches().nodes.first(), beta);
    EXPECT_EQ(picker->getPickedNodes().size(), 1);
    scene.reload(nullptr);
}

} // namespace
