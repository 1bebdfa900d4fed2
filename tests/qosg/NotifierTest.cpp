/*
 * Checks how QOSG::Notifier drives its progress dialog and its message boxes, using real Qt
 * widgets. The progress tests call show, set and hide on a Notifier and inspect the
 * QProgressDialog it hands out. The box tests read a static record holding the number of boxes and
 * the last one; it outlives the Notifier that filled it, so the fixture clears it before a test
 * starts. Auto-close is a static mode as well, and it is what lets showMessageBox return with
 * nobody at the screen. One test switches it off and answers the box from a timer.
 */
#include "qosg/Notifier.h"

#include "tests/common/TestUtil.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class NotifierTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // With the mode off, showMessageBox blocks until someone closes the box, which would stall
        // an unattended run.
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        // The record carries over between tests in one process, so the exact counts of 0, 1 and 2
        // checked below depend on this reset.
        QOSG::Notifier::resetMessageBoxRecord();
    }
};

TEST_F(NotifierTest, ConstructorShowsNothing)
{
    QOSG::Notifier notifier;
    // The dialog is built by the first showProgressBar, so null here means that no widget exists
    // yet.
    EXPECT_EQ(notifier.getProgressDialog(), nullptr);
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), 0);
}

TEST_F(NotifierTest, ProgressDialogHasTheLoadingLookAndNoCancelButton)
{
    QOSG::Notifier notifier;
    notifier.showProgressBar();
    QProgressDialog *dialog = notifier.getProgressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->labelText(), "Loading");
    EXPECT_EQ(dialog->minimum(), 0);
    EXPECT_EQ(dialog->maximum(), 100);
    EXPECT_EQ(dialog->value(), 0);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    // autoReset resets the dialog when it reaches its maximum and autoClose hides it on that
    // reset. The test that goes to 100 relies on the two together.
    EXPECT_TRUE(dialog->autoReset());
    EXPECT_TRUE(dialog->autoClose());
    // A cancel button would be a QPushButton child of the dialog, so an empty list proves there is
    // none.
    EXPECT_TRUE(dialog->findChildren<QPushButton *>().isEmpty());
    notifier.hideProgressBar();
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(NotifierTest, TwoLoadsReuseOneDialogStartingAgainAtZero)
{
    QOSG::Notifier notifier;
    notifier.showProgressBar();
    QProgressDialog *first = notifier.getProgressDialog();
    notifier.setProgress(40);
    EXPECT_EQ(first->value(), 40);
    notifier.hideProgressBar();

    notifier.showProgressBar();
    // Hiding keeps the object, so the pointer taken earlier stays valid and the second load gets
    // the same dialog, its value taken from 40 back to 0.
    EXPECT_EQ(notifier.getProgressDialog(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->value(), 0);
}

TEST_F(NotifierTest, SetProgressWhileHiddenKeepsItHiddenWithItsOldValue)
{
    QOSG::Notifier notifier;
    notifier.showProgressBar();
    notifier.setProgress(30);
    notifier.hideProgressBar();
    // A late report must neither bring the dialog back nor replace the 30 it held when it was
    // hidden.
    notifier.setProgress(5);
    QProgressDialog *dialog = notifier.getProgressDialog();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->value(), 30);
}

TEST_F(NotifierTest, CallsBeforeTheFirstShowDoNothing)
{
    QOSG::Notifier notifier;
    notifier.setProgress(50);
    notifier.hideProgressBar();
    EXPECT_EQ(notifier.getProgressDialog(), nullptr);
}

TEST_F(NotifierTest, ReachingOneHundredClosesTheDialogAndHideThenDoesNothing)
{
    QOSG::Notifier notifier;
    notifier.showProgressBar();
    notifier.setProgress(50);
    // 100 is the maximum, so the dialog closes itself here, and the later hideProgressBar has to
    // cope with one that is already hidden.
    notifier.setProgress(100);
    QProgressDialog *dialog = notifier.getProgressDialog();
    EXPECT_FALSE(dialog->isVisible());
    notifier.hideProgressBar();
    EXPECT_FALSE(dialog->isVisible());
    // Values above the maximum are ignored by the dialog.
    notifier.showProgressBar();
    notifier.setProgress(150);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->value(), 0);
}

struct BoxCase
{
    const char *name;
    const char *title;
    const char *text;
    // The input to showMessageBox; icon is the result expected from it.
    bool warning;
    QMessageBox::Icon icon;
};

// googletest finds this through the argument's namespace; without it a failing case would be
// printed as raw bytes.
void PrintTo(const BoxCase &c, std::ostream *os)
{
    *os << c.name;
}

// The result becomes part of the test name, so the names must be unique within the suite and hold
// just letters, digits and underscores.
std::string boxCaseName(const testing::TestParamInfo<BoxCase> &param)
{
    return param.param.name;
}

class NotifierBoxTest : public NotifierTest, public testing::WithParamInterface<BoxCase>
{};

TEST_P(NotifierBoxTest, ShowsAModalBoxWithTitleTextAndIcon)
{
    const BoxCase &c = GetParam();
    QOSG::Notifier notifier;
    notifier.showMessageBox(QString::fromUtf8(c.title), QString::fromUtf8(c.text), c.warning);
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), 1);
    // showMessageBox has already returned, so visible and modal describe the box as it was while
    // open.
    const QOSG::Notifier::MessageBoxRecord box = QOSG::Notifier::lastMessageBox();
    EXPECT_EQ(box.title, QString::fromUtf8(c.title));
    EXPECT_EQ(box.text, QString::fromUtf8(c.text));
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_TRUE(box.visible);
    EXPECT_TRUE(box.modal);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, NotifierBoxTest,
    testing::Values(BoxCase{"warning", "Chyba", "Zvoleny subor nie je validny GraphML subor.", true,
                            QMessageBox::Warning},
                    BoxCase{"information", "Chyba", "Zvoleny subor nie je validny GraphML subor.",
                            false, QMessageBox::Information}),
    boxCaseName);

TEST_F(NotifierTest, WithoutAutoCloseTheBoxBlocksUntilTheUserClosesIt)
{
    QOSG::Notifier::setAutoCloseMessageBoxes(false);
    QOSG::Notifier notifier;
    bool sawBox = false;
    // Plays the user: finds the open box and presses its default button.
    QTimer::singleShot(50, [&sawBox] {
        // Runs in the event loop of the open box, because showMessageBox has not returned yet.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Returning quietly is enough: sawBox stays false and fails the check after the call.
        if (!box)
            return;
        sawBox = box->isVisible() && box->text() == "blocked" && box->buttons().size() == 1;
        box->buttons().first()->click();
    });
    // A watchdog so a regression fails instead of hanging the suite. It ends with this test:
    // left running, it would close whatever a later test shows.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    // Far longer than the 50 ms of the simulated user, so it acts just when that click did not
    // close the box.
    watchdog.start(5000);
    notifier.showMessageBox("Info", "blocked", false);
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(QOSG::Notifier::lastMessageBox().text, "blocked");
    QOSG::Notifier::setAutoCloseMessageBoxes(true);
}

TEST_F(NotifierTest, CountsEveryBoxAndKeepsTheLast)
{
    QOSG::Notifier notifier;
    notifier.showMessageBox("a", "first", false);
    notifier.showMessageBox("b", "second", true);
    // The count grows with each box while the record is overwritten, so the second box's title and
    // icon are what remain.
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), 2);
    EXPECT_EQ(QOSG::Notifier::lastMessageBox().title, "b");
    EXPECT_EQ(QOSG::Notifier::lastMessageBox().icon, QMessageBox::Warning);
}

// Last in this program: it runs and ends the application's event loop.
// A load runs events while the "Loading" dialog shows, so the main window may close during
// it; hiding the dialog afterwards does not make Qt look for the last window again. The dialog
// must therefore never count as a window that keeps the application running.
TEST_F(NotifierTest, AVisibleProgressDialogDoesNotKeepTheApplicationRunning)
{
    QWidget mainWindow;
    mainWindow.show();
    QOSG::Notifier notifier;
    QTimer::singleShot(0, &mainWindow, [&] {
        notifier.showProgressBar();
        mainWindow.close();
        // Handles whatever the close posted while the progress dialog is still visible, which is
        // the situation under test.
        QCoreApplication::processEvents();
        notifier.setProgress(50);
        notifier.hideProgressBar();
    });
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&watchdogFired] {
        watchdogFired = true;
        // Ends exec with 1 where a normal quit gives 0, so a hang shows up in the exit code as
        // well as in the flag.
        QCoreApplication::exit(1);
    });
    watchdog.start(10000);
    const int code = QApplication::exec();
    EXPECT_FALSE(watchdogFired);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(notifier.getProgressDialog()->isVisible());
}

} // namespace
