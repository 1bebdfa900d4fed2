#include "app/Runtime.h"
#include "qosg/CoreWindow.h"
#include "qosg/Notifier.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QApplication *application()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

// The runtime runs its event loop once per process, hence one test in this program.
// Closing the main window ends the application even while other windows are open: here the
// options dialog and the "Loading" dialog of a load that runs events while the window closes
// (the load then hides its dialog and ends, as a real one does).
TEST(ShutdownTest, ClosingTheMainWindowEndsTheApplicationWhateverElseIsOpen)
{
    bool closedWithOthersOpen = false;
    // Both timers end with this test: they capture its locals, and one left pending would
    // act in whatever runs after it.
    QTimer inLoop;
    inLoop.setSingleShot(true);
    QObject::connect(&inLoop, &QTimer::timeout, [&closedWithOthersOpen] {
        App::Runtime *runtime = App::Runtime::getInstance();
        runtime->coreWindow->showOptions();
        runtime->notifier->showProgressBar();
        closedWithOthersOpen = runtime->notifier->getProgressDialog()->isVisible()
                               && QApplication::topLevelWidgets().size() > 2;
        runtime->coreWindow->close();
        QCoreApplication::processEvents();
        runtime->notifier->setProgress(60);
        runtime->notifier->hideProgressBar();
    });
    inLoop.start(0);
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&watchdogFired] {
        watchdogFired = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(20000);

    App::Runtime *runtime = App::Runtime::getInstance(application());
    ASSERT_NE(runtime, nullptr);
    EXPECT_TRUE(closedWithOthersOpen);
    EXPECT_FALSE(watchdogFired);
    EXPECT_FALSE(runtime->coreWindow->isVisible());
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
}

} // namespace
