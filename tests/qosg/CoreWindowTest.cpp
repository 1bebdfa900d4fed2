/*
 * Drives the main window as a user would, through its buttons, menus and keys, and checks what
 * becomes of the graph, the layout, the camera and the messages. One core serves the whole
 * program, so the active graph, the play state and the button states carry over from test to test;
 * SetUp just fetches the window's parts and clears the selection. Tests that pause the layout
 * therefore resume it before they end, and ensureGraph loads the ring when another graph is
 * active. StartState expects an untouched window, so it has to come first.
 */
#include "qosg/CoreWindow.h"

#include "app/ConfigStore.h"
#include "app/Runtime.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/ColorPicker.h"
#include "qosg/DocumentActions.h"
#include "qosg/Notifier.h"
#include "qosg/OptionsWindow.h"
#include "qosg/ViewerQT.h"
#include "tests/common/TestUtil.h"
#include "tests/qosg/ApplicationCore.h"
#include "viewer/CameraFitter.h"
#include "viewer/CameraManipulator.h"
#include "viewer/PickHandler.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <osg/observer_ptr>

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The whole application core, built once for this test program.
App::Runtime *core()
{
    return TestCore::applicationCore();
}

// Icons are compared by what they draw: both are rendered at 24 x 24 and their pixels compared.
// The path is relative, so the program must run from the directory that holds img.
bool sameIcon(const QIcon &icon, const char *path)
{
    return icon.pixmap(24, 24).toImage()
           == QIcon(QString::fromLatin1(path)).pixmap(24, 24).toImage();
}

// Puts a setting back to the value it had, however the test ends.
struct RestoredSetting
{
    QString key;
    QString value;
    ~RestoredSetting() { App::ConfigStore::getInstance()->setValue(key, value); }
};

class CoreWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // No one is there to click a message box away, so a test that provokes an error would hang
        // in it. Tests read the count and the last box from the notifier instead.
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        // A fatal failure in SetUp keeps the test body from running, so the tests use window
        // without checking it again.
        ASSERT_NE(core(), nullptr);
        window = core()->coreWindow;
        ASSERT_NE(window, nullptr);
        viewer = window->getViewerWidget();
        picker = viewer->getPickHandler();
        // The pick handler is shared by the tests, so what the previous one selected would
        // otherwise be changed by this one's commands too.
        picker->unselectPickedNodes();
        picker->unselectPickedEdges();
    }

    // Finds a widget by object name and type at any depth below the window; null when there is
    // none, so a renamed widget shows up here first.
    template <typename T> T *child(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    QPushButton *button(const char *name) const { return child<QPushButton>(name); }

    // The ring fixture as the active graph (loaded once).
    Data::Graph *ensureGraph()
    {
        Manager::GraphManager *manager = Manager::GraphManager::getInstance();
        Data::Graph *graph = manager->getActiveGraph();
        // Six ordinary nodes are taken as the mark of the ring. The graph is handed back as
        // earlier tests left it, with their meta nodes and colours, so callers must not expect a
        // fresh one.
        if (graph && graph->getNodes()->size() == 6)
            return graph;
        // An ASSERT cannot stand in a function that returns a value, so a failure is recorded and
        // the helper goes on.
        EXPECT_TRUE(window->loadGraphFile(TestUtil::dataFile("qosg/ring.graphml")));
        // Shown, as a user sees it before touching the camera: the view frames a newly
        // shown graph in its next frame.
        const unsigned int shownAt = viewer->getFrameStamp()->getFrameNumber();
        // With shownAt at 10 this waits for frame 12: frame 11, which does the framing, is then
        // over and can no longer move a camera that the test sets itself.
        EXPECT_TRUE(TestUtil::waitFor(
            [&] { return viewer->getFrameStamp()->getFrameNumber() > shownAt + 1; }));
        return manager->getActiveGraph();
    }

    // Pauses through the play button unless the user state is already paused.
    void pauseByButton()
    {
        // The button toggles, so a click while already paused would start the layout again.
        if (window->getIsPlaying())
            button("play")->click();
        // The thread comes to a stop some time after the click, and node positions hold still just
        // from then on. A failed ASSERT leaves this helper alone; the calling test continues.
        ASSERT_TRUE(TestUtil::waitFor([&] { return !window->layoutThread->isLayoutRunning(); }));
    }

    // Returns without waiting for the layout to move; a test that needs it running waits for that
    // itself.
    void playByButton()
    {
        if (!window->getIsPlaying())
            button("play")->click();
    }

    // values() builds a list with references of its own, so the nodes stay alive as long as a test
    // holds it. Meta nodes are not among them, since the graph keeps those in a container apart.
    QList<osg::ref_ptr<Data::Node>> ordinaryNodes(Data::Graph *graph) const
    {
        return graph->getNodes()->values();
    }

    QOSG::CoreWindow *window = nullptr;
    QOSG::ViewerQT *viewer = nullptr;
    Vwr::PickHandler *picker = nullptr;
};

TEST_F(CoreWindowTest, StartState)
{
    EXPECT_EQ(window->size(), QSize(1024, 768));
    auto *toolBar = child<QToolBar>("toolBar");
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(toolBar->windowTitle(), "Tools");
    EXPECT_EQ(window->toolBarArea(toolBar), Qt::LeftToolBarArea);
    EXPECT_FALSE(toolBar->isMovable());
    EXPECT_EQ(toolBar->orientation(), Qt::Vertical);

    auto *combo = child<QComboBox>("nodeTypeComboBox");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "All");
    EXPECT_EQ(combo->itemText(1), "Node");
    EXPECT_EQ(combo->itemText(2), "Edge");
    EXPECT_EQ(combo->currentIndex(), 0);

    QPushButton *label = button("label");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isCheckable());
    EXPECT_FALSE(label->isChecked());
    EXPECT_TRUE(sameIcon(button("play")->icon(), "img/gui/pause.png"));
    // Guards the check above: if no image could be loaded, both sides would be empty pictures and
    // count as equal.
    EXPECT_FALSE(sameIcon(button("play")->icon(), "img/gui/play.png"));
    // The tip offers what a click does: the layout plays, so it offers to pause.
    EXPECT_EQ(button("play")->toolTip(), "Pause");
    EXPECT_EQ(window->statusBar()->currentMessage(), "Ready");
    EXPECT_FALSE(child<QDockWidget>("dock")->isVisible());
    EXPECT_EQ(child<QDockWidget>("dock")->allowedAreas(), Qt::TopDockWidgetArea);
    EXPECT_EQ(window->getIsPlaying(), 1);
    EXPECT_FALSE(window->areNodeLabelsOn());
    EXPECT_FALSE(window->areEdgeLabelsOn());

    struct Expected
    {
        const char *name;
        const char *toolTip;
        bool checkable;
    };
    // Tool tips show the command's text without its mnemonic marker.
    const Expected buttons[] = {
        {"play", "Pause", false},
        {"addMeta", "Add meta node", false},
        {"removeMeta", "Remove meta nodes", false},
        {"fix", "Fix nodes", false},
        {"unFix", "Unfix nodes", false},
        {"label", "Turn on/off labels", true},
        {"applyColor", "Apply selected color", false},
        {"noSelect", "No-select mode", true},
        {"singleSelect", "Single-select mode", true},
        {"multiSelect", "Multi-select mode", true},
        {"center", "Center view", false},
    };
    for (const Expected &e : buttons) {
        QPushButton *b = button(e.name);
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_EQ(b->toolTip(), e.toolTip) << e.name;
        EXPECT_EQ(b->isCheckable(), e.checkable) << e.name;
        EXPECT_FALSE(b->isChecked()) << e.name;
        // A button that took the focus on a click would take the keyboard away from the view,
        // where the tilde is handled.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << e.name;
    }
    EXPECT_EQ(button("applyColor")->text(), "Apply color");

    auto *slider = child<QSlider>("slider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->orientation(), Qt::Vertical);
    EXPECT_EQ(slider->value(), 5);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 99);
    EXPECT_EQ(slider->tickInterval(), 5);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksAbove);

    // Named picker0 because picker is the fixture's pick handler.
    auto *picker0 = child<QOSG::ColorPicker>("colorPicker");
    ASSERT_NE(picker0, nullptr);
    EXPECT_EQ(picker0->colorCount(), 17);

    const QList<QAction *> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), "File");
    EXPECT_EQ(menus[1]->text(), "Edit");
    EXPECT_EQ(menus[2]->text(), "&View");
    EXPECT_EQ(menus[3]->text(), "&Help");
    const QList<QAction *> fileActions = menus[0]->menu()->actions();
    // Open, Open Recent and Reload first, Quit last after a separator; the commands that keep
    // the work (saving, exporting) in between.
    ASSERT_GE(fileActions.size(), 5);
    EXPECT_EQ(fileActions[0]->text(), "&Load");
    EXPECT_EQ(fileActions[1]->text(), "Open &Recent");
    EXPECT_EQ(fileActions[2]->text(), "Reload");
    EXPECT_TRUE(fileActions[3]->isSeparator());
    EXPECT_TRUE(fileActions[fileActions.size() - 2]->isSeparator());
    EXPECT_EQ(fileActions.last()->text(), "Quit");
    QStringList middle;
    // Leaves out the first four entries (three commands and a separator) and the last two (a
    // separator and Quit). With the 11 entries expected here, mid(4, 5) gives the five in between.
    // A separator among them would show up as "-" in the joined text.
    for (const QAction *action : fileActions.mid(4, fileActions.size() - 6))
        middle << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    EXPECT_EQ(middle.join(' '), "save saveAs openFromDatabase saveToDatabase exportImage");
    ASSERT_EQ(menus[1]->menu()->actions().size(), 1);
    EXPECT_EQ(menus[1]->menu()->actions()[0]->text(), "Options");
    EXPECT_EQ(window->centralWidget(), viewer);
}

TEST_F(CoreWindowTest, TildeInTheViewTogglesTheQueryDock)
{
    auto *dock = child<QDockWidget>("dock");
    // A whole key stroke, press and release, must toggle the dock once; a handler that reacted to
    // both would leave it as it was.
    auto release = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_AsciiTilde, Qt::NoModifier, "~");
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_AsciiTilde, Qt::NoModifier, "~");
        QCoreApplication::sendEvent(viewer, &press);
        QCoreApplication::sendEvent(viewer, &up);
    };
    ASSERT_FALSE(dock->isVisible());
    // A child of a hidden window is never visible, so without this the dock checks would fail for
    // a reason that has nothing to do with the key.
    ASSERT_TRUE(window->isVisible());
    release();
    EXPECT_TRUE(dock->isVisible());
    release();
    EXPECT_FALSE(dock->isVisible());
}

TEST_F(CoreWindowTest, QueryFieldEchoesItsTextOnly)
{
    // Opened so that the field can take the key, and closed again at the end, because the window
    // is shared with the tests that follow.
    window->toggleQueryDock();
    auto *lineEdit = child<QLineEdit>("lineEdit");
    lineEdit->setText("abc");
    // Just what is printed between the two capture calls is compared, so one extra character of
    // output from the handler fails the test.
    testing::internal::CaptureStdout();
    QTest::keyClick(lineEdit, Qt::Key_Return);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "abc\n");
    EXPECT_EQ(lineEdit->text(), "abc");
    window->toggleQueryDock();
}

TEST_F(CoreWindowTest, CancellingLoadChangesNothing)
{
    Data::Graph *graph = ensureGraph();
    playByButton();
    // The layout has to be seen running before the dialog opens; otherwise the check that it still
    // runs afterwards would prove nothing.
    ASSERT_TRUE(TestUtil::waitFor([&] { return window->layoutThread->isLayoutRunning(); }));
    Vwr::CameraManipulator *camera = viewer->getCameraManipulator();
    // Arbitrary values: a load that sent the camera home after all would show in the last two
    // checks.
    camera->setCenter(osg::Vec3d(1, 2, 3));
    camera->setDistance(77);
    const int boxes = QOSG::Notifier::messageBoxCount();
    Layout::LayoutThread *thread = window->layoutThread;

    // Plays the user: cancels the file dialog as soon as it is up. A watchdog closes whatever
    // is modal should that never happen. Both timers end with this test: one left running
    // would close the progress window of a later test's load, which cancels that load.
    bool sawDialog = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            sawDialog = true;
            dialog->reject();
        }
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    user.start();
    // The user timer looks every 20 ms, so it gets about 400 tries within these 8000 ms before the
    // watchdog steps in.
    watchdog.start(8000);
    QAction *load = window->menuBar()->actions()[0]->menu()->actions()[0];
    // Returns once the dialog is closed. Until then the dialog's own event loop runs both timers,
    // which is how the test can answer a dialog that blocks it.
    load->trigger();
    user.stop();
    watchdog.stop();

    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes);
    // Pointers are compared here and for the thread below: neither object may have been replaced,
    // not even by an equal one.
    EXPECT_EQ(Manager::GraphManager::getInstance()->getActiveGraph(), graph);
    EXPECT_EQ(window->layoutThread, thread);
    EXPECT_FALSE(core()->alg->IsPaused());
    EXPECT_TRUE(window->layoutThread->isLayoutRunning());
    // Still playing: it offers to pause, whether it moves or has come to rest meanwhile.
    EXPECT_TRUE(sameIcon(button("play")->icon(), "img/gui/pause.png")
                || sameIcon(button("play")->icon(), "img/gui/settled.png"));
    EXPECT_EQ(camera->getCenter(), osg::Vec3d(1, 2, 3));
    EXPECT_EQ(camera->getDistance(), 77);
}

// Nodes selected in a graph that another load replaces are let go while that graph still
// exists: it is freed right after, and they must not reach into it then.
TEST_F(CoreWindowTest, ASelectionDoesNotOutliveTheGraphALoadReplaces)
{
    Data::Graph *graph = ensureGraph();
    ASSERT_NE(graph, nullptr);
    picker->selectElements(ordinaryNodes(graph), {});
    ASSERT_EQ(picker->getPickedNodes().size(), 6);
    // The test's own reference keeps this node alive beyond its graph, so that its selected flag
    // can still be read at the end.
    const osg::ref_ptr<Data::Node> kept = picker->getPickedNodes().first();
    ASSERT_TRUE(window->loadGraphFile(TestUtil::dataFile("graphml/basic.graphml")));
    // Waits for the old graph's release to finish, so the checks below see the state in which a
    // leftover selection would do harm.
    Manager::GraphManager::getInstance()->waitForReleases();
    EXPECT_TRUE(picker->getPickedNodes().isEmpty());
    EXPECT_FALSE(kept->isSelected());
    window->updateStatus();
}

// A graph a load replaced is freed soon after, not only at the next load, whether it built
// a label (freed on this thread) or not (freed on a worker).
TEST_F(CoreWindowTest, AReplacedGraphIsFreedSoonWithOrWithoutLabels)
{
    for (const bool labelled : {false, true}) {
        Data::Graph *graph = ensureGraph();
        ASSERT_NE(graph, nullptr);
        osg::ref_ptr<Data::Node> first = ordinaryNodes(graph).first();
        if (labelled) {
            // Makes the node build its label, the condition that decides on which thread the graph
            // is freed.
            ASSERT_TRUE(first->getLabel().valid());
        }
        // An observer does not keep the node alive; it turns invalid when the node is deleted,
        // which stands here for the freeing of its graph.
        const osg::observer_ptr<Data::Node> watched(first.get());
        // The test's own reference must go before the load, or the node would outlive its graph
        // and the wait below would run out.
        first = nullptr;
        ASSERT_TRUE(window->loadGraphFile(TestUtil::dataFile("graphml/basic.graphml")));
        // No further load happens during the wait, so the release cannot be owed to one.
        EXPECT_TRUE(TestUtil::waitFor([&] { return !watched.valid(); }, 10000)) << labelled;
    }
}

// A loaded graph starts from the generator's draws in node order, as the layout's own
// random start gives them: the same seed gives the same starts, drawn before the layout
// runs (held here by the start delay).
TEST_F(CoreWindowTest, ALoadedGraphStartsFromTheSeededDraws)
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    const QString key = QStringLiteral("Layout.Thread.StartSleepTime");
    const QString delay = config->getValue(key);
    // The store keeps what it is given: a failed check below must not leave every later
    // layout of this program (and of the next run) waiting half a minute.
    const RestoredSetting restore{key, delay};
    config->setValue(key, QStringLiteral("30"));
    // Seeded directly before the load, so that the load's first draw is also the first number
    // after the seed, as in the second round below.
    std::srand(11);
    ASSERT_TRUE(window->loadGraphFile(TestUtil::dataFile("qosg/ring.graphml")));
    Data::Graph *graph = Manager::GraphManager::getInstance()->getActiveGraph();
    ASSERT_NE(graph, nullptr);
    std::vector<osg::Vec3f> loaded;
    // Copied now, because the second round writes new start positions into the same nodes.
    for (const osg::ref_ptr<Data::Node> &node : ordinaryNodes(graph))
        loaded.push_back(node->getTargetPosition());
    std::srand(11);
    Layout::FRAlgorithm::GiveStartPositions(graph);
    std::vector<osg::Vec3f> drawn;
    for (const osg::ref_ptr<Data::Node> &node : ordinaryNodes(graph))
        drawn.push_back(node->getTargetPosition());
    // Compared without tolerance: the same seed and node order give identical numbers, while one
    // extra draw or another order would shift those that follow.
    EXPECT_EQ(loaded, drawn);
    // Two lists of untouched zero positions would be equal as well, so the first start must differ
    // from the origin.
    EXPECT_NE(loaded.front(), osg::Vec3f());

    // Put back before the reload, not just at the end of the test, so that this last load starts
    // its layout without the long delay.
    config->setValue(key, delay);
    ASSERT_TRUE(window->loadGraphFile(TestUtil::dataFile("qosg/ring.graphml")));
}

TEST_F(CoreWindowTest, PlayButtonPausesAndResumesTheLayout)
{
    ensureGraph();
    playByButton();
    ASSERT_TRUE(TestUtil::waitFor([&] { return window->layoutThread->isLayoutRunning(); }));

    // The icon, the tip and both flags must have changed by the time the click returns. The thread
    // follows in its own time, which is why the checks on it wait.
    button("play")->click();
    EXPECT_TRUE(sameIcon(button("play")->icon(), "img/gui/play.png"));
    EXPECT_EQ(button("play")->toolTip(), "Play");
    EXPECT_EQ(window->getIsPlaying(), 0);
    EXPECT_TRUE(core()->alg->IsPaused());
    EXPECT_TRUE(TestUtil::waitFor([&] { return !window->layoutThread->isLayoutRunning(); }));

    button("play")->click();
    EXPECT_TRUE(sameIcon(button("play")->icon(), "img/gui/pause.png"));
    EXPECT_EQ(button("play")->toolTip(), "Pause");
    EXPECT_EQ(window->getIsPlaying(), 1);
    EXPECT_FALSE(core()->alg->IsPaused());
    EXPECT_TRUE(TestUtil::waitFor([&] { return window->layoutThread->isLayoutRunning(); }));
}

TEST_F(CoreWindowTest, PausingFreezesTheDrawnNodesWhereTheyAre)
{
    Data::Graph *graph = ensureGraph();
    playByButton();
    pauseByButton();
    // Time for the view to draw after the layout has stopped, so that the drawn positions are
    // final.
    QTest::qWait(100);
    // The factor from layout to drawn positions. It must equal the setting
    // Viewer.Display.NodeDistanceScale, which the centring and fitting tests read from the
    // configuration.
    const float scale = 3.0f;
    for (const osg::ref_ptr<Data::Node> &node : ordinaryNodes(graph)) {
        const osg::Vec3f drawn = node->getCurrentPosition();
        // A node with its target at (10, 0, 0) must be drawn at (30, 0, 0), give or take 0.01. A
        // pause that left the drawn node on its way to the target would fail here.
        EXPECT_NEAR((node->getTargetPosition() * scale - drawn).length(), 0.0f, 1e-2f);
    }
    playByButton();
}

TEST_F(CoreWindowTest, SliderTwentySetsAlpha)
{
    ensureGraph();
    auto *slider = child<QSlider>("slider");
    slider->setValue(20);
    // Alpha is the slider's value divided by 1000: 20 gives 0.02, and the starting value 5 gives
    // 0.005.
    EXPECT_FLOAT_EQ(core()->alg->GetAlpha(), 0.02f);
    // Back to the starting value, so that later tests run the layout with the alpha they had
    // before.
    slider->setValue(5);
    EXPECT_FLOAT_EQ(core()->alg->GetAlpha(), 0.005f);
}

TEST_F(CoreWindowTest, LabelSwitchFollowsTheComboBox)
{
    ensureGraph();
    auto *combo = child<QComboBox>("nodeTypeComboBox");
    QPushButton *label = button("label");

    combo->setCurrentIndex(1);
    EXPECT_EQ(picker->getSelectionType(), Vwr::PickHandler::NODE);
    label->click();
    EXPECT_TRUE(window->areNodeLabelsOn());
    EXPECT_FALSE(window->areEdgeLabelsOn());

    combo->setCurrentIndex(2);
    EXPECT_EQ(picker->getSelectionType(), Vwr::PickHandler::EDGE);
    // The button shows the state of the kind chosen in the combo box, and edge labels are still
    // off although node labels are on.
    EXPECT_FALSE(label->isChecked());

    // "All" with only node labels on: one press turns both on, the next both off.
    combo->setCurrentIndex(0);
    EXPECT_EQ(picker->getSelectionType(), Vwr::PickHandler::ALL);
    // For "All" the button counts as checked when both kinds are on; one of the two is not enough.
    EXPECT_FALSE(label->isChecked());
    label->click();
    EXPECT_TRUE(window->areNodeLabelsOn());
    EXPECT_TRUE(window->areEdgeLabelsOn());
    label->click();
    EXPECT_FALSE(window->areNodeLabelsOn());
    EXPECT_FALSE(window->areEdgeLabelsOn());

    combo->setCurrentIndex(2);
    label->click();
    EXPECT_TRUE(window->areEdgeLabelsOn());
    EXPECT_FALSE(window->areNodeLabelsOn());
    // Changing the kind changes what the button shows, not the labels: the edge labels stay on, so
    // the button is unchecked for nodes and checked again for edges.
    combo->setCurrentIndex(1);
    EXPECT_FALSE(label->isChecked());
    combo->setCurrentIndex(2);
    EXPECT_TRUE(label->isChecked());
    // Switches the edge labels off and then returns the combo box to "All", the state the test
    // began with.
    label->click();
    combo->setCurrentIndex(0);
    EXPECT_FALSE(window->areEdgeLabelsOn());
}

TEST_F(CoreWindowTest, SelectionModeButtonsUncheckTheOthers)
{
    button("singleSelect")->click();
    EXPECT_EQ(picker->getSelectionMode(), Vwr::PickHandler::SINGLE);
    EXPECT_TRUE(button("singleSelect")->isChecked());
    button("multiSelect")->click();
    EXPECT_EQ(picker->getSelectionMode(), Vwr::PickHandler::MULTI);
    EXPECT_FALSE(button("singleSelect")->isChecked());
    EXPECT_TRUE(button("multiSelect")->isChecked());
    // A second click unchecks the button; the mode stays.
    button("multiSelect")->click();
    EXPECT_FALSE(button("multiSelect")->isChecked());
    EXPECT_EQ(picker->getSelectionMode(), Vwr::PickHandler::MULTI);
    button("noSelect")->click();
    EXPECT_EQ(picker->getSelectionMode(), Vwr::PickHandler::NONE);
    button("singleSelect")->click();
    EXPECT_FALSE(button("noSelect")->isChecked());
    // Centring is no selection mode: it unchecks the mode button, yet the mode set by that button
    // stays.
    button("center")->click();
    EXPECT_FALSE(button("singleSelect")->isChecked());
    EXPECT_EQ(picker->getSelectionMode(), Vwr::PickHandler::SINGLE);
    // The first click goes back to no-select mode and the second unchecks the button, so later
    // tests find no mode button checked.
    button("noSelect")->click();
    button("noSelect")->click();
}

TEST_F(CoreWindowTest, MetaNodeWithThreePickedNodesSitsAtTheirCentroid)
{
    Data::Graph *graph = ensureGraph();
    // Paused so that the positions read here are the ones the command uses; with a running layout
    // the centroid would drift in between.
    pauseByButton();
    const QList<osg::ref_ptr<Data::Node>> nodes = ordinaryNodes(graph);
    ASSERT_GE(nodes.size(), 3);
    osg::Vec3f centroid;
    for (int i = 0; i < 3; ++i) {
        // Works on the pick handler's own list, which getPickedNodes hands out, without going
        // through selectElements.
        picker->getPickedNodes().append(nodes[i]);
        centroid += nodes[i]->getTargetPosition();
    }
    // For example, nodes at (0, 0, 0), (3, 0, 0) and (0, 6, 0) have their centroid at (1, 2, 0).
    centroid /= 3.0f;
    // The shared graph may hold meta nodes and edges of earlier tests. Their ids are noted here,
    // so what the click adds is found as the ids not in these lists.
    const QList<qlonglong> metaBefore = graph->getMetaNodes()->keys();
    const QList<qlonglong> metaEdgesBefore = graph->getMetaEdges()->keys();

    button("addMeta")->click();

    osg::ref_ptr<Data::Node> metaNode;
    for (const osg::ref_ptr<Data::Node> &node : graph->getMetaNodes()->values()) {
        if (!metaBefore.contains(node->getId()))
            metaNode = node;
    }
    ASSERT_TRUE(metaNode.valid());
    EXPECT_EQ(graph->getMetaNodes()->size(), metaBefore.size() + 1);
    EXPECT_EQ(metaNode->getName(), "metaNode");
    EXPECT_TRUE(metaNode->getType()->isMeta());
    EXPECT_NEAR((metaNode->getTargetPosition() - centroid).length(), 0.0f, 1e-3f);

    int newEdges = 0;
    for (const osg::ref_ptr<Data::Edge> &edge : graph->getMetaEdges()->values()) {
        if (metaEdgesBefore.contains(edge->getId()))
            continue;
        ++newEdges;
        EXPECT_EQ(edge->getName(), "metaEdge");
        EXPECT_TRUE(edge->isOriented());
        EXPECT_EQ(edge->getDstNode(), metaNode);
        // The direction matters: an edge runs from a picked node to the meta node, and its source
        // must be one of the three that were picked.
        EXPECT_TRUE(nodes.mid(0, 3).contains(edge->getSrcNode()));
        EXPECT_EQ(edge->getCamera().get(), viewer->getCamera());
    }
    EXPECT_EQ(newEdges, 3);
    // Paused by the user: adding does not start the layout.
    QTest::qWait(200);
    EXPECT_FALSE(window->layoutThread->isLayoutRunning());
    playByButton();
}

TEST_F(CoreWindowTest, RemoveMetaNodesRemovesOnlyMetaNodes)
{
    Data::Graph *graph = ensureGraph();
    // Two clicks make sure of at least two meta nodes, whatever earlier tests have left in the
    // graph.
    button("addMeta")->click();
    button("addMeta")->click();
    // This list holds references, so the ids can still be asked for after the graph has let the
    // nodes go.
    QList<osg::ref_ptr<Data::Node>> metas = graph->getMetaNodes()->values();
    ASSERT_GE(metas.size(), 2);
    osg::ref_ptr<Data::Node> ordinary = ordinaryNodes(graph).first();
    picker->getPickedNodes().append(metas[0]);
    picker->getPickedNodes().append(metas[1]);
    // An ordinary node is picked along with them, to show that the command passes it over.
    picker->getPickedNodes().append(ordinary);

    button("removeMeta")->click();

    EXPECT_FALSE(graph->getMetaNodes()->contains(metas[0]->getId()));
    EXPECT_FALSE(graph->getMetaNodes()->contains(metas[1]->getId()));
    EXPECT_TRUE(graph->getNodes()->contains(ordinary->getId()));
    // Compared with the count before the click: with five meta nodes then, three must remain.
    EXPECT_EQ(graph->getMetaNodes()->size(), metas.size() - 2);
    // The layout plays on (the user did not pause it).
    EXPECT_TRUE(TestUtil::waitFor([&] { return window->layoutThread->isLayoutRunning(); }));
}

TEST_F(CoreWindowTest, FixAndUnfixThePickedNodes)
{
    Data::Graph *graph = ensureGraph();
    osg::ref_ptr<Data::Node> node = ordinaryNodes(graph).first();
    picker->getPickedNodes().append(node);
    button("fix")->click();
    EXPECT_TRUE(node->isFixed());
    // Nothing is picked anew, so this also needs the fix command to leave the selection as it is.
    button("unFix")->click();
    EXPECT_FALSE(node->isFixed());
}

TEST_F(CoreWindowTest, ApplyColourColoursThePickedNodesAndEdges)
{
    Data::Graph *graph = ensureGraph();
    osg::ref_ptr<Data::Node> node = ordinaryNodes(graph).first();
    osg::ref_ptr<Data::Edge> edge = graph->getEdges()->first();
    picker->getPickedNodes().append(node);
    picker->getPickedEdges().append(edge);
    auto *colorPicker = child<QOSG::ColorPicker>("colorPicker");
    auto *red = colorPicker->popupMenu()->findChild<QToolButton *>("Red");
    ASSERT_NE(red, nullptr);
    // Choosing red sets the picker's current colour; the nodes and edges get it with the click on
    // applyColor.
    red->click();
    button("applyColor")->click();
    // Qt's red of 255, 0, 0 becomes 1, 0, 0 in OSG's range from 0 to 1, fully opaque.
    EXPECT_EQ(node->getColor(), osg::Vec4f(1, 0, 0, 1));
    EXPECT_EQ(edge->getEdgeColor(), osg::Vec4f(1, 0, 0, 1));
}

TEST_F(CoreWindowTest, CenterViewMovesTheCameraCentreToTheSelection)
{
    Data::Graph *graph = ensureGraph();
    pauseByButton();
    osg::ref_ptr<Data::Node> node = ordinaryNodes(graph).first();
    picker->getPickedNodes().append(node);
    button("center")->click();
    // Where the node is drawn: its layout position times the distance scale.
    const double scale =
        App::ConfigStore::getInstance()->getValue("Viewer.Display.NodeDistanceScale").toDouble();
    // With a scale of 1, a camera sent to the unscaled layout position would pass as well, so the
    // check needs a larger one.
    ASSERT_GT(scale, 1.0);
    const osg::Vec3d expected = osg::Vec3d(node->getTargetPosition()) * scale;
    EXPECT_NEAR((viewer->getCameraManipulator()->getCenter() - expected).length(), 0.0, 1e-4);
    playByButton();
}

// One command in the View menu, on the tool bar and on key F: it glides the camera to the
// selection, or to the whole graph.
TEST_F(CoreWindowTest, FitCommandFramesTheSelectionOrTheGraph)
{
    Data::Graph *graph = ensureGraph();
    pauseByButton();
    QAction *fit = window->findChild<QAction *>(QStringLiteral("fit"));
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->text(), "Fit");
    EXPECT_EQ(fit->shortcut(), QKeySequence(Qt::Key_F));
    const QList<QAction *> menus = window->menuBar()->actions();
    ASSERT_GE(menus.size(), 3);
    EXPECT_EQ(menus[2]->text(), "&View");
    EXPECT_TRUE(menus[2]->menu()->actions().contains(fit));
    QPushButton *fitButton = button("fitButton");
    ASSERT_NE(fitButton, nullptr);
    EXPECT_EQ(fitButton->toolTip(), fit->toolTip());
    EXPECT_EQ(fitButton->focusPolicy(), Qt::NoFocus);

    Vwr::CameraManipulator *camera = viewer->getCameraManipulator();
    const double scale =
        App::ConfigStore::getInstance()->getValue("Viewer.Display.NodeDistanceScale").toDouble();
    osg::ref_ptr<Data::Node> node = ordinaryNodes(graph).first();
    picker->getPickedNodes().append(node);
    // Far from the node, so that there is some way to glide and the camera cannot be in place
    // already.
    camera->setCenter(osg::Vec3d(5000, 0, 0));
    fit->trigger();
    // The glide must have begun when the trigger returns; the camera's centre counts once it is
    // over, hence the wait below.
    EXPECT_TRUE(camera->isGliding());
    const osg::Vec3d drawn = osg::Vec3d(node->getTargetPosition()) * scale;
    ASSERT_TRUE(TestUtil::waitFor([&] { return !camera->isGliding(); }));
    EXPECT_NEAR((camera->getCenter() - drawn).length(), 0.0, 1e-3);

    // Without a selection: the whole graph, this time from the tool bar.
    picker->unselectPickedNodes();
    fitButton->click();
    ASSERT_TRUE(TestUtil::waitFor([&] { return !camera->isGliding(); }));
    // The expected framing is worked out from the graph's spheres, the camera's present rotation
    // and the view's proportions. The cast matters: as whole numbers, 1000 by 800 would give 1
    // instead of 1.25.
    const Vwr::CameraFitter::Framing whole = Vwr::CameraFitter::frameSpheres(
        viewer->getCameraFitter()->graphSpheres(), camera->getRotation(), 60.0,
        static_cast<double>(viewer->width()) / viewer->height());
    ASSERT_TRUE(whole.valid);
    // The tolerance grows with the size of the picture: at a distance of 500 the centre may be off
    // by 0.5.
    EXPECT_NEAR((camera->getCenter() - whole.center).length(), 0.0, 1e-3 * whole.distance);
    EXPECT_NEAR(camera->getDistance(), whole.distance, 1e-3 * whole.distance);
    playByButton();
}

TEST_F(CoreWindowTest, OptionsOpensTheModalDialog)
{
    QAction *options = window->menuBar()->actions()[1]->menu()->actions()[0];
    options->trigger();
    QOSG::OptionsWindow *dialog = nullptr;
    // The trigger returns while the dialog is open, so the test can look for it among the
    // top-level windows. The visibility check passes over a dialog that was closed but still
    // exists.
    ASSERT_TRUE(TestUtil::waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QOSG::OptionsWindow *>(w); d && d->isVisible())
                dialog = d;
        }
        return dialog != nullptr;
    }));
    EXPECT_TRUE(dialog->isModal());
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(CoreWindowTest, LoadGraphFileLoadsAndSendsTheCameraHome)
{
    Vwr::CameraManipulator *camera = viewer->getCameraManipulator();
    // Away from home, so that the load's move of the camera can be noticed.
    camera->setCenter(osg::Vec3d(1000, 1000, 1000));
    ASSERT_TRUE(window->loadGraphFile(TestUtil::dataFile("qosg/ring.graphml")));
    EXPECT_NE(camera->getCenter(), osg::Vec3d(1000, 1000, 1000));
    EXPECT_EQ(Manager::GraphManager::getInstance()->getActiveGraph()->getNodes()->size(), 6);
    EXPECT_FALSE(window->loadGraphFile(QString()));
}

} // namespace

TEST_F(CoreWindowTest, ExportImageWritesThePictureOrSaysWhyNot)
{
    QOSG::DocumentActions *actions = window->getDocumentActions();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->getExportImageAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    // The picture is drawn with the viewer's graphics context, so the export has to wait until
    // that exists.
    ASSERT_TRUE(TestUtil::waitFor([this] { return viewer->isRealized(); }));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("view.jpg");
    // Wider than the window's 1024 pixels, to show that the file gets the requested size and not
    // the view's.
    ASSERT_TRUE(actions->exportImageTo(file, QSize(2100, 300), true));
    EXPECT_EQ(QImage(file).size(), QSize(2100, 300));

    const int boxes = QOSG::Notifier::messageBoxCount();
    // The directory does not exist, so writing must fail, return false and show exactly one
    // message.
    EXPECT_FALSE(
        actions->exportImageTo(dir.filePath("no/such/dir/view.png"), QSize(64, 64), false));
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes + 1);
    EXPECT_EQ(QOSG::Notifier::lastMessageBox().title, "Export Image");
}

TEST_F(CoreWindowTest, SaveKeepsTheArrangementForTheNextOpen)
{
    QOSG::DocumentActions *actions = window->getDocumentActions();
    EXPECT_EQ(actions->getSaveAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(actions->getSaveAsAction()->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Loaded directly rather than through ensureGraph, because the next check needs the graph to
    // have come from this very file.
    ASSERT_TRUE(window->loadGraphFile(TestUtil::dataFile("qosg/ring.graphml")));
    // Save writes where the graph came from.
    EXPECT_EQ(actions->getGraphFile(), TestUtil::dataFile("qosg/ring.graphml"));
    Data::Graph *graph = Manager::GraphManager::getInstance()->getActiveGraph();
    osg::ref_ptr<Data::Node> first = graph->getNodes()->first();
    // The fixed flag and the colour are what the saved file has to bring back; both are read from
    // the first node again after the reopening.
    first->setFixed(true);
    first->setColor(osg::Vec4f(0.0f, 0.5f, 1.0f, 1.0f));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("ring.graphml");
    ASSERT_TRUE(actions->saveGraphTo(file));
    // Saving under a new name moves the document there, so the next plain save goes to the copy
    // and not to the test's data file.
    EXPECT_EQ(actions->getGraphFile(), file);
    ASSERT_TRUE(window->loadGraphFile(file));
    Data::Graph *opened = Manager::GraphManager::getInstance()->getActiveGraph();
    // The old pointer is just compared, not followed, since the load may have freed that graph
    // already.
    ASSERT_NE(opened, graph);
    EXPECT_EQ(opened->getNodes()->size(), 6);
    EXPECT_TRUE(opened->getNodes()->first()->isFixed());
    EXPECT_EQ(opened->getNodes()->first()->getColor(), osg::Vec4f(0.0f, 0.5f, 1.0f, 1.0f));

    // A save that fails says so and keeps the graph.
    const int boxes = QOSG::Notifier::messageBoxCount();
    EXPECT_FALSE(actions->saveGraphTo(dir.filePath("no/such/dir/ring.graphml")));
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes + 1);
    EXPECT_EQ(QOSG::Notifier::lastMessageBox().title, "Save");
    EXPECT_EQ(Manager::GraphManager::getInstance()->getActiveGraph(), opened);
    // The failed path must not be taken over: the document stays with the last file that was
    // written.
    EXPECT_EQ(actions->getGraphFile(), file);
}
