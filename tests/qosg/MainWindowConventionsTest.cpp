// The main window's desktop conventions inside the real application core: tool tips,
// shortcuts, Open Recent, dropping a file, the title and the status bar.
#include "app/ConfigStore.h"
#include "app/Runtime.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/Actions.h"
#include "qosg/CoreWindow.h"
#include "qosg/GraphFileChooser.h"
#include "qosg/KeyboardHelpDialog.h"
#include "qosg/Notifier.h"
#include "qosg/RecentFiles.h"
#include "qosg/StatusPanel.h"
#include "qosg/ViewerQT.h"
#include "tests/common/TestUtil.h"
#include "tests/qosg/ApplicationCore.h"
#include "viewer/PickHandler.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <osgGA/GUIEventHandler>

#include <gtest/gtest.h>
#include <vector>

namespace {

App::Runtime *core()
{
    return TestCore::applicationCore();
}

// Gives each test the window and its actions from the application core, and a temporary folder of
// its own. Changes to the window can outlast a test, so the tests below put play, selection and
// event handlers back when they are done.
class MainWindowConventions : public testing::Test
{
protected:
    void SetUp() override
    {
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        // A fatal failure here leaves SetUp() and skips the test body, so the pointers taken below
        // are never read through a null core or window.
        ASSERT_NE(core(), nullptr);
        window = core()->coreWindow;
        ASSERT_NE(window, nullptr);
        actions = window->getActions();
        ASSERT_NE(actions, nullptr);
    }

    // A copy of a fixture in a folder of this test, under the given name.
    QString copyFixture(const QString &name, const char *fixture = "qosg/ring.graphml")
    {
        const QString path = folder.filePath(name);
        // QFile::copy() refuses to overwrite, so an earlier copy of the same name has to go first.
        // The result is ignored because usually there is nothing to remove.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(TestUtil::dataFile(QString::fromLatin1(fixture)), path));
        return path;
    }

    // The folder and the copies in it are deleted with the fixture, so paths handed to the window
    // stop being valid when the test ends.
    QTemporaryDir folder;
    QOSG::CoreWindow *window = nullptr;
    QOSG::Actions *actions = nullptr;
};

struct TipCase
{
    const char *name;
    const char *text;
    const char *tip;
};

void PrintTo(const TipCase &c, std::ostream *os)
{
    *os << c.name;
}

class ToolTipText : public testing::TestWithParam<TipCase>
{};

TEST_P(ToolTipText, DropsTheMnemonic)
{
    EXPECT_EQ(QOSG::Actions::toolTipFor(QString::fromUtf8(GetParam().text)),
              QString::fromUtf8(GetParam().tip));
}

// In the escaped case "&&" stands for a real ampersand and the single "&" marks the C, so "Fish &&
// &Chips" becomes "Fish & Chips". Trailing dots go too, whether typed as three characters or as
// one.
INSTANTIATE_TEST_SUITE_P(Texts, ToolTipText,
                         testing::Values(TipCase{"leading", "&Play", "Play"},
                                         TipCase{"inner", "Open &Recent", "Open Recent"},
                                         TipCase{"none", "Reload", "Reload"},
                                         TipCase{"escaped", "Fish && &Chips", "Fish & Chips"},
                                         TipCase{"dots", "&Open...", "Open"},
                                         TipCase{"ellipsis", "&Open\u2026", "Open"},
                                         TipCase{"empty", "", ""}),
                         [](const testing::TestParamInfo<TipCase> &param) {
                             return std::string(param.param.name);
                         });

// Every command's tip is its text without the mnemonic marker, on the action and on its
// tool bar button alike.
TEST_F(MainWindowConventions, ToolTipsCarryNoMnemonicMarker)
{
    // Counted so that the check can't pass just because no button was found under any action's
    // name. Adding or removing a tool bar button for a command means changing the number below.
    int buttons = 0;
    for (QAction *action : window->actions()) {
        if (action->text().isEmpty())
            continue;
        // This is stricter than toolTipFor(), which keeps an escaped ampersand: a command whose
        // text holds a real one would fail here.
        EXPECT_FALSE(action->toolTip().contains(QLatin1Char('&')))
            << action->objectName().toStdString();
        // A button and its action share an object name, and asking for a QPushButton keeps the
        // action itself from being found.
        if (auto *button = window->findChild<QPushButton *>(action->objectName())) {
            ++buttons;
            EXPECT_EQ(button->toolTip(), action->toolTip()) << action->objectName().toStdString();
        }
    }
    EXPECT_EQ(buttons, 11);
}

TEST_F(MainWindowConventions, PlayTipFollowsTheState)
{
    auto *play = window->findChild<QPushButton *>(QStringLiteral("play"));
    ASSERT_NE(play, nullptr);
    const int before = window->getIsPlaying();
    // Two clicks check the tip in both directions and leave the window playing or paused as it
    // was.
    for (int i = 0; i < 2; ++i) {
        play->click();
        EXPECT_EQ(play->toolTip(), window->getIsPlaying() ? "Pause" : "Play");
        EXPECT_EQ(actions->play->toolTip(), play->toolTip());
    }
    EXPECT_EQ(window->getIsPlaying(), before);
}

// A layout that plays but rests shows another icon and says so; anything that wakes it
// brings the pause look back.
TEST_F(MainWindowConventions, PlayButtonLooksSettledWhileTheLayoutRests)
{
    auto *play = window->findChild<QPushButton *>(QStringLiteral("play"));
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(window->loadGraphFile(copyFixture(QStringLiteral("settling.graphml"))));
    if (!window->getIsPlaying())
        play->click();
    // Icons have no comparison of their own, so their pixels are compared at one fixed size. The
    // picture must be taken before the layout comes to rest, or it would show the settled icon.
    const QImage pauseLook = play->icon().pixmap(32).toImage();
    // Refreshes the status on each poll, so the answer doesn't depend on when the window next does
    // so itself.
    const auto looksSettled = [&] {
        window->updateStatus();
        return actions->isShowingSettled();
    };
    // The six-node ring comes to rest within seconds under the shipped rest settings.
    ASSERT_TRUE(TestUtil::waitFor(looksSettled, 30000));
    EXPECT_NE(play->icon().pixmap(32).toImage(), pauseLook);
    EXPECT_TRUE(play->toolTip().contains("settled")) << play->toolTip().toStdString();
    EXPECT_EQ(play->toolTip(), actions->play->toolTip());
    EXPECT_TRUE(window->getStatusPanel()->text().contains("layout settled"));

    // Unfixing a node held away from where its edges pull it plays the layout again: it
    // moves until it rests once more. (The ring rests where no step is long enough to
    // count: a layout woken with nothing to move rests again at its first iteration.)
    Data::Graph *graph = Manager::GraphManager::getInstance()->getActiveGraph();
    ASSERT_NE(graph, nullptr);
    // The reference keeps the node alive for the waits below, whatever becomes of the graph's own
    // list.
    const osg::ref_ptr<Data::Node> held = graph->getNodes()->first();
    // Fixed before it is moved, so that it is held at the new place until the button releases it.
    held->setFixed(true);
    const osg::Vec3f away = held->getTargetPosition() + osg::Vec3f(500, 0, 0);
    held->setTargetPosition(away);
    // The button takes no node as an argument; it works on what is selected, so the node has to be
    // picked first.
    window->getViewerWidget()->getPickHandler()->selectElements({held}, {});
    window->findChild<QPushButton *>(QStringLiteral("unFix"))->click();
    EXPECT_FALSE(held->isFixed());
    // Waking is checked before movement: first the settled look must go, then the node must leave
    // the place it was put. Each has its own limit of ten seconds.
    ASSERT_TRUE(TestUtil::waitFor([&] { return !looksSettled(); }, 10000));
    EXPECT_TRUE(TestUtil::waitFor([&] { return held->getTargetPosition() != away; }, 10000));
    EXPECT_EQ(play->icon().pixmap(32).toImage(), pauseLook);
    EXPECT_EQ(play->toolTip(), "Pause");

    // Paused, it is paused, not settled.
    play->click();
    window->updateStatus();
    EXPECT_FALSE(actions->isShowingSettled());
    EXPECT_EQ(play->toolTip(), "Play");
    // Plays again, so that later tests don't find the window paused.
    play->click();
}

struct ShortcutCase
{
    const char *name;
    QKeySequence::StandardKey standard;
    QKeySequence keys; // the keys a user presses here
    const char *action;
};

void PrintTo(const ShortcutCase &c, std::ostream *os)
{
    *os << c.name;
}

// The base class is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in testing::Test a second time.
class StandardShortcut : public MainWindowConventions,
                         public testing::WithParamInterface<ShortcutCase>
{};

// The key press reaches the command through the window's shortcut machinery, with the 3D
// view holding the focus as it normally does.
TEST_P(StandardShortcut, ReachesItsAction)
{
    const ShortcutCase &c = GetParam();
    auto *action = window->findChild<QAction *>(QString::fromLatin1(c.action));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->shortcuts().contains(QKeySequence(c.keys))) << c.action;
    // The action must show the platform's first binding for the standard key, while the keys
    // pressed here need only be among its shortcuts. value(0) gives an empty sequence instead of
    // failing when the platform has no binding.
    EXPECT_EQ(action->shortcut(), QKeySequence::keyBindings(c.standard).value(0));

    // What the commands would do (quit, open a modal dialog) is beside the point here.
    const QList<QObject *> receiversBlocked = {qApp, window};
    // Only the connections to these two receivers are cut. The spy is connected afterwards and
    // still sees the signal.
    for (QObject *receiver : receiversBlocked)
        QObject::disconnect(action, &QAction::triggered, receiver, nullptr);
    QSignalSpy spy(action, &QAction::triggered);

    QApplication::setActiveWindow(window);
    window->getViewerWidget()->setFocus();
    // Qt matches a window shortcut only while its window is active, and activation can arrive some
    // turns after it is asked for.
    ASSERT_TRUE(TestUtil::waitFor([&] { return QApplication::activeWindow() == window; }));
    // Only the first key combination of the sequence is sent, so a shortcut of several strokes in
    // a row would need more than this.
    const QKeyCombination combination = c.keys[0];
    QTest::keyClick(window->getViewerWidget(), combination.key(), combination.keyboardModifiers());
    // If two actions claimed the same keys, Qt would treat the shortcut as ambiguous and not
    // trigger either, and the count would be 0.
    EXPECT_EQ(spy.count(), 1) << c.action;

    // Put the commands back as the window made them.
    if (action == actions->quit)
        QObject::connect(action, &QAction::triggered, qApp, &QCoreApplication::quit);
    else if (action == actions->load)
        QObject::connect(action, &QAction::triggered, window, &QOSG::CoreWindow::loadFile);
    else if (action == actions->reload)
        QObject::connect(action, &QAction::triggered, window, &QOSG::CoreWindow::findDocuments);
    else if (action == actions->keyboardHelp)
        QObject::connect(action, &QAction::triggered, window, &QOSG::CoreWindow::showKeyboardHelp);
}

// A new row also needs a branch in the code that reconnects the commands above, or its action
// stays cut off from the window for the tests that follow.
INSTANTIATE_TEST_SUITE_P(
    Keys, StandardShortcut,
    testing::Values(
        ShortcutCase{"open", QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O), "load"},
        ShortcutCase{"quit", QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q), "quit"},
        ShortcutCase{"reload", QKeySequence::Refresh, QKeySequence(Qt::Key_F5), "reload"},
        ShortcutCase{"help", QKeySequence::HelpContents, QKeySequence(Qt::Key_F1), "keyboardHelp"}),
    [](const testing::TestParamInfo<ShortcutCase> &param) {
        return std::string(param.param.name);
    });

// The dialog is built from the window's own actions and its list read without showing it. Column 0
// holds the keys, column 1 what they do.
TEST_F(MainWindowConventions, HelpListsShortcutsAndCameraBindings)
{
    QOSG::KeyboardHelpDialog dialog(window->actions(), window);
    QTreeWidget *list = dialog.getList();
    QStringList keys;
    QStringList what;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        keys << list->topLevelItem(i)->text(0);
        what << list->topLevelItem(i)->text(1);
    }
    // Shortcuts are compared in native text, since their spelling differs by platform; the camera
    // bindings are plain words.
    EXPECT_TRUE(keys.contains(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText)));
    EXPECT_TRUE(keys.contains(QKeySequence(QKeySequence::Quit).toString(QKeySequence::NativeText)));
    EXPECT_TRUE(keys.contains("Arrow keys"));
    EXPECT_TRUE(keys.contains("Right button drag"));
    EXPECT_TRUE(keys.contains("Space"));
    for (const QString &text : what)
        EXPECT_FALSE(text.contains(QLatin1Char('&'))) << text.toStdString();
}

TEST_F(MainWindowConventions, RecentFilesKeepTheLastTenNewestFirst)
{
    QOSG::RecentFiles *recent = window->getRecentFiles();
    recent->clear();
    QStringList made;
    // Twelve files go into a list that holds ten: numbers 0 and 1 fall out, and 11 down to 2
    // remain, newest first. The space in the names also puts the stored form to the test further
    // down.
    for (int i = 0; i < 12; ++i) {
        made << copyFixture(QStringLiteral("graph %1.graphml").arg(i));
        recent->add(made.last());
    }
    QStringList expected;
    for (int i = 11; i >= 2; --i)
        expected << made.at(i);
    EXPECT_EQ(recent->files(), expected);

    // Opening one again brings it to the front without a second entry.
    recent->add(made.at(5));
    // Number 5 was at index 6, behind 11 to 6. It moves to the front, the others close up, and the
    // size stays at ten with nothing dropped.
    EXPECT_EQ(recent->files().first(), made.at(5));
    EXPECT_EQ(recent->files().size(), 10);
    EXPECT_EQ(recent->files().count(made.at(5)), 1);

    // Kept in config/config, in a form the store's format carries unchanged.
    App::ConfigStore::getInstance()->saveConfig();
    // The file is read back from disk and parsed afresh, so the check covers what was written and
    // not only what the store holds in memory.
    QFile file(App::ConfigStore::fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QMap<QString, QString> saved = App::ConfigStore::parse(file.readAll());
    EXPECT_EQ(QOSG::RecentFiles::decode(saved.value("App.RecentFiles")), recent->files());

    // The menu shows them in the same order, each with a number.
    QMenu *menu = actions->openRecent;
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isEnabled());
    const QList<QAction *> entries = menu->actions();
    // The menu may hold more than the ten files, but the files must come first for the indexes
    // below to fit.
    ASSERT_GE(entries.size(), 10);
    EXPECT_EQ(entries.at(0)->data().toString(), made.at(5));
    EXPECT_TRUE(entries.at(0)->text().startsWith("&1 "));
    // The tenth entry reads 10 but has its mnemonic on the 0, because the first entry already uses
    // 1.
    EXPECT_TRUE(entries.at(9)->text().startsWith("1&0 "));
    recent->clear();
    EXPECT_FALSE(menu->isEnabled());
}

TEST_F(MainWindowConventions, ChoosingAMissingRecentFileRemovesItWithAMessage)
{
    QOSG::RecentFiles *recent = window->getRecentFiles();
    recent->clear();
    const QString kept = copyFixture(QStringLiteral("kept.graphml"));
    const QString gone = copyFixture(QStringLiteral("gone.graphml"));
    recent->add(kept);
    // Added last, so the file about to go missing is the first entry of the menu.
    recent->add(gone);
    // Deleted only once it is listed, so the entry goes stale between being added and being
    // chosen.
    ASSERT_TRUE(QFile::remove(gone));

    Data::Graph *before = Manager::GraphManager::getInstance()->getActiveGraph();
    actions->openRecent->actions().at(0)->trigger();
    EXPECT_EQ(recent->files(), QStringList{kept});
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(gone));
    EXPECT_EQ(Manager::GraphManager::getInstance()->getActiveGraph(), before);
    recent->clear();
}

TEST_F(MainWindowConventions, ChoosingARecentFileOpensIt)
{
    QOSG::RecentFiles *recent = window->getRecentFiles();
    recent->clear();
    const QString cube = copyFixture(QStringLiteral("cube.graphml"), "qosg/cube.graphml");
    recent->add(cube);
    Data::Graph *before = Manager::GraphManager::getInstance()->getActiveGraph();
    // The active graph is read straight after the trigger with no wait, so the load has to finish
    // inside it. The drop test below waits instead.
    actions->openRecent->actions().at(0)->trigger();
    Data::Graph *after = Manager::GraphManager::getInstance()->getActiveGraph();
    EXPECT_NE(after, nullptr);
    EXPECT_NE(after, before);
    recent->clear();
}

TEST_F(MainWindowConventions, DroppingAGraphMLFileOpensIt)
{
    // Named .xml to show that a GraphML file is taken under that ending too.
    const QString path = copyFixture(QStringLiteral("dropped.xml"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    Data::Graph *before = Manager::GraphManager::getInstance()->getActiveGraph();

    // Both events are sent straight to the window, with no real drag. They point to the same data,
    // which must outlive them.
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The handler may accept the drop and load later, so the test polls for a graph that is
    // neither null nor the old one.
    ASSERT_TRUE(TestUtil::waitFor([&] {
        Data::Graph *now = Manager::GraphManager::getInstance()->getActiveGraph();
        return now && now != before;
    }));
    EXPECT_EQ(Manager::GraphManager::getInstance()->getActiveGraph()->getNodes()->size(), 6);
    // value(0) gives an empty string when nothing was recorded, so the test fails here and doesn't
    // read past the end. The path is cleaned because the list keeps it in that form.
    EXPECT_EQ(window->getRecentFiles()->files().value(0), QDir::cleanPath(path));
}

TEST_F(MainWindowConventions, DroppingAnythingElseIsRefused)
{
    const QString path = folder.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    // Each case breaks one condition: the first is a local file with the wrong ending, the second
    // has the right ending but is not local, and the third is local with the right ending but
    // doesn't exist.
    for (const QList<QUrl> &urls :
         {QList<QUrl>{QUrl::fromLocalFile(path)}, QList<QUrl>{QUrl("http://127.0.0.1/a.graphml")},
          QList<QUrl>{QUrl::fromLocalFile(folder.filePath("absent.graphml"))}}) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        // Set by hand so that an accepted event at the end can only come from a handler that took
        // it.
        enter.setAccepted(false);
        QCoreApplication::sendEvent(window, &enter);
        EXPECT_FALSE(enter.isAccepted()) << urls.first().toString().toStdString();
    }
}

TEST_F(MainWindowConventions, TitleAndStatusBarDescribeTheLoadedGraph)
{
    const QString path = copyFixture(QStringLiteral("sample.graphml"));
    ASSERT_TRUE(window->loadGraphFile(path));
    // A passing message on the left says what happened.
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Opened %1").arg(path));
    // Called only after the passing message has been checked, and needed so that the title and
    // panel are current without waiting for the window's own refresh.
    window->updateStatus();
    EXPECT_EQ(window->windowTitle(),
              QString::fromUtf8("sample.graphml \u2014 6 nodes, 7 edges \u2014 graph3d"));

    auto *panel = window->getStatusPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->text().contains("6 nodes, 7 edges")) << panel->text().toStdString();
    EXPECT_TRUE(panel->text().contains("0 selected")) << panel->text().toStdString();

    Data::Graph *graph = Manager::GraphManager::getInstance()->getActiveGraph();
    Vwr::PickHandler *picker = window->getViewerWidget()->getPickHandler();
    // Starts from no selection, so that the count below comes only from the two nodes added here.
    picker->unselectPickedNodes();
    const QList<osg::ref_ptr<Data::Node>> nodes = graph->getNodes()->values();
    // The nodes go straight into the picker's list, past its selecting methods, so updateStatus()
    // has to be called for the panel to count them.
    picker->getPickedNodes().append(nodes.at(0));
    picker->getPickedNodes().append(nodes.at(1));
    window->updateStatus();
    EXPECT_TRUE(panel->text().contains("2 selected")) << panel->text().toStdString();
    // Emptied directly, in the same way as it was filled, so the next test starts with nothing
    // picked.
    picker->getPickedNodes().clear();

    // The layout's state follows play and pause.
    auto *play = window->findChild<QPushButton *>(QStringLiteral("play"));
    if (!window->getIsPlaying())
        play->click();
    // Either text will do, because so small a graph may already have come to rest by the time it
    // is polled.
    ASSERT_TRUE(TestUtil::waitFor([&] {
        window->updateStatus();
        return panel->text().contains("layout running") || panel->text().contains("layout settled");
    }));
    play->click();
    ASSERT_TRUE(TestUtil::waitFor([&] {
        window->updateStatus();
        return panel->text().contains("layout paused");
    }));
    // Leaves the layout playing, undoing the pause above.
    play->click();

    // A menu's passing status tip leaves "Ready" behind again.
    window->statusBar()->showMessage("passing", 10);
    // The message is shown for 10 milliseconds only, so the wait covers both its going and the
    // return of the standing text.
    EXPECT_TRUE(
        TestUtil::waitFor([&] { return window->statusBar()->currentMessage() == "Ready"; }));
}

// The file dialog opens in the home folder at first, then where the last file came from.
TEST_F(MainWindowConventions, TheFileDialogRemembersTheLastFolder)
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    config->setValue(QStringLiteral("App.LastFolder"), QString());
    EXPECT_EQ(QOSG::GraphFileChooser::startFolder(), QDir::homePath());
    const QString path = copyFixture(QStringLiteral("remembered.graphml"));
    ASSERT_TRUE(window->loadGraphFile(path));
    // Loading by path is enough to record the folder; the file dialog need not have been used.
    EXPECT_EQ(QOSG::GraphFileChooser::startFolder(), QFileInfo(path).absolutePath());
    // A folder that has gone since is not offered.
    config->setValue(QStringLiteral("App.LastFolder"), folder.filePath(QStringLiteral("gone")));
    // The stored folder was never created, so the start falls back to the home folder.
    EXPECT_EQ(QOSG::GraphFileChooser::startFolder(), QDir::homePath());
    EXPECT_EQ(QOSG::GraphFileChooser::filters(),
              QStringList({"GraphML files (*.graphml *.xml *.graphml.gz)", "All files (*)"}));
}

// View > Statistics hands the view the statistics handler's own key.
TEST_F(MainWindowConventions, StatisticsReachesTheViewAsItsKey)
{
    // Records key presses on their way through the viewer. Returning false leaves each event
    // unhandled, so the view's other handlers still get it.
    struct KeyWatcher : osgGA::GUIEventHandler
    {
        bool handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &) override
        {
            if (ea.getEventType() == osgGA::GUIEventAdapter::KEYDOWN)
                keys.push_back(ea.getKey());
            return false;
        }
        std::vector<int> keys;
    };
    // This reference keeps the watcher alive after it is taken off the viewer, since its keys are
    // read after that.
    osg::ref_ptr<KeyWatcher> watcher = new KeyWatcher;
    QOSG::ViewerQT *viewer = window->getViewerWidget();
    viewer->addEventHandler(watcher.get());
    actions->statistics->trigger();
    // The viewer passes queued events to its handlers when it runs a frame, so each poll asks for
    // a repaint.
    const bool seen = TestUtil::waitFor([&] {
        viewer->update();
        return !watcher->keys.empty();
    });
    // Removed before the assertion, so that a failure can't leave the watcher behind in a viewer
    // other tests use.
    viewer->removeEventHandler(watcher.get());
    ASSERT_TRUE(seen);
    EXPECT_EQ(watcher->keys.front(), int(osgGA::GUIEventAdapter::KEY_S));
}

// Nodes and edges choose their form separately, and only 1 is singular: 0 takes the plural, as in
// "0 nodes, 2 edges".
TEST(StatusPanelText, SingularAndPlural)
{
    EXPECT_EQ(QOSG::StatusPanel::sizeText(1, 1), "1 node, 1 edge");
    EXPECT_EQ(QOSG::StatusPanel::sizeText(0, 2), "0 nodes, 2 edges");
    EXPECT_EQ(QOSG::StatusPanel::sizeText(82, 214), "82 nodes, 214 edges");
}

} // namespace
