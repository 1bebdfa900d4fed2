#include "app/Runtime.h"

#include "data/Graph.h"
#include "data/Node.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/CoreWindow.h"
#include "qosg/Notifier.h"
#include "tests/common/TestUtil.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>
#include <vector>

namespace {

QStringList debugLines;

void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    debugLines << text;
}

QApplication *application()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

// The runtime is a process-wide singleton constructed once: the tests run in this order.
TEST(RuntimeTest, BeforeStartUpGetInstanceIsNullAndReportsAnInternalError)
{
    debugLines.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    App::Runtime *runtime = App::Runtime::getInstance();
    qInstallMessageHandler(previous);
    EXPECT_EQ(runtime, nullptr);
    EXPECT_EQ(debugLines, QStringList{"Internal error."});
}

struct SeenInLoop
{
    bool ran = false;
    App::Runtime *withoutApp = nullptr;
    App::Runtime *withApp = nullptr;
    bool constructorReturned = true;
    QSize windowSize;
    bool windowVisible = false;
    bool hasNotifier = false;
    bool noBoxOrDialogShown = false;
    // Layout restart.
    bool restartChecked = false;
    bool loadedGraphIsActive = false;
    bool firstLayoutPlays = false;
    bool pausedBeforeRestart = false;
    bool restartReplacedThread = false; // the old thread object was deleted
    bool newThreadRuns = false;
    bool newLayoutPlays = false;
    bool nodesMove = false;
};

// Every node's layout position, in id order, to see the layout move.
std::vector<osg::Vec3f> positions(Data::Graph *graph)
{
    std::vector<osg::Vec3f> result;
    for (auto it = graph->getNodes()->constBegin(); it != graph->getNodes()->constEnd(); ++it)
        result.push_back(it.value()->getTargetPosition());
    return result;
}

// Loads the sample graph (which restarts the layout), pauses the layout, then restarts it
// again directly: the paused thread must be stopped and replaced by a playing one.
void checkRestart(App::Runtime *runtime, SeenInLoop &seen)
{
    seen.restartChecked = true;
    Manager::GraphManager *manager = Manager::GraphManager::getInstance();
    manager->loadGraph(TestUtil::dataFile("samples/sample.graphml"));
    Data::Graph *graph = manager->getActiveGraph();
    seen.loadedGraphIsActive = graph && !graph->getNodes()->isEmpty();
    if (!seen.loadedGraphIsActive)
        return;
    seen.firstLayoutPlays = TestUtil::waitFor(
        [&] { return runtime->layoutThread && runtime->layoutThread->isLayoutRunning(); });

    Layout::LayoutThread *old = runtime->layoutThread;
    old->pauseLayout();
    seen.pausedBeforeRestart = TestUtil::waitFor([&] { return !old->isLayoutRunning(); });

    // Tracks the old object's deletion; its address may well be reused by the new thread.
    QPointer<QThread> oldAlive(old);
    runtime->restartLayout();
    seen.restartReplacedThread = runtime->layoutThread && oldAlive.isNull();
    seen.newThreadRuns = runtime->layoutThread && runtime->layoutThread->isRunning();
    // Right after the restart the nodes sit at their random start positions; a playing
    // layout moves them from there.
    const std::vector<osg::Vec3f> start = positions(graph);
    seen.newLayoutPlays = TestUtil::waitFor(
        [&] { return runtime->layoutThread && runtime->layoutThread->isLayoutRunning(); });
    seen.nodesMove = TestUtil::waitFor([&] { return positions(graph) != start; });
}

TEST(RuntimeTest, DuringTheEventLoopGetInstanceReturnsTheRuntimeBeingConstructed)
{
    SeenInLoop seen;
    bool returned = false;
    // Both timers end with this test: they capture its locals, and one left pending would
    // act in whatever runs after it.
    QTimer inLoop;
    inLoop.setSingleShot(true);
    QObject::connect(&inLoop, &QTimer::timeout, [&] {
        seen.ran = true;
        seen.constructorReturned = returned;
        seen.withoutApp = App::Runtime::getInstance();
        seen.withApp = App::Runtime::getInstance(application());
        if (seen.withoutApp) {
            QMainWindow *window = seen.withoutApp->coreWindow;
            seen.windowSize = window ? window->size() : QSize();
            seen.windowVisible = window && window->isVisible();
            seen.hasNotifier = seen.withoutApp->notifier != nullptr;
            seen.noBoxOrDialogShown = QOSG::Notifier::messageBoxCount() == 0
                                      && !seen.withoutApp->notifier->getProgressDialog();
            QOSG::Notifier::setAutoCloseMessageBoxes(true);
            checkRestart(seen.withoutApp, seen);
        }
        QCoreApplication::quit();
    });
    inLoop.start(0);
    // Watchdog: a runtime that never reaches its loop must fail, not hang.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::quit(); });
    watchdog.start(60000);

    App::Runtime *runtime = App::Runtime::getInstance(application());
    returned = true;

    ASSERT_TRUE(seen.ran);
    EXPECT_FALSE(seen.constructorReturned);
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(seen.withoutApp, runtime);
    EXPECT_EQ(seen.withApp, runtime);
    EXPECT_EQ(seen.windowSize, QSize(1024, 768));
    EXPECT_TRUE(seen.windowVisible);
    EXPECT_TRUE(seen.hasNotifier);
    EXPECT_TRUE(seen.noBoxOrDialogShown);
    EXPECT_TRUE(seen.restartChecked);
    EXPECT_TRUE(seen.loadedGraphIsActive);
    EXPECT_TRUE(seen.firstLayoutPlays);
    EXPECT_TRUE(seen.pausedBeforeRestart);
    EXPECT_TRUE(seen.restartReplacedThread);
    EXPECT_TRUE(seen.newThreadRuns);
    EXPECT_TRUE(seen.newLayoutPlays);
    EXPECT_TRUE(seen.nodesMove);
    // Once the loop has ended the layout no longer iterates: nothing it reads may go away
    // under it at exit.
    ASSERT_NE(runtime->layoutThread, nullptr);
    EXPECT_FALSE(runtime->layoutThread->isRunning());
    // After the session the same runtime is still returned.
    EXPECT_EQ(App::Runtime::getInstance(), runtime);
}

} // namespace
