// Cancel at every stage of a load in the real main window: the graph shown before, its scene
// and its layout's state stay as they were.
#include "app/Runtime.h"
#include "data/Graph.h"
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/CoreWindow.h"
#include "qosg/Notifier.h"
#include "tests/common/TestUtil.h"
#include "tests/qosg/ApplicationCore.h"
#include "viewer/GraphScene.h"

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct StageCase
{
    const char *name;
    // The progress window's text at which Cancel is pressed.
    const char *label;
    // Whether the layout of the graph shown before plays.
    bool playing;
};

void PrintTo(const StageCase &c, std::ostream *os)
{
    *os << c.name;
}

const StageCase stageCases[] = {
    {"reading", "Reading the file", true},
    {"building", "Building the graph", true},
    {"preparingTheView", "Preparing the view", true},
    {"preparingTheViewWhilePaused", "Preparing the view", false},
};

// Looks the dialog up among the top-level widgets, since the test gets no pointer to it from the
// load. Hidden dialogs are passed over, so null means that none is on screen, which is also what
// the test wants to see at the end.
QProgressDialog *visibleProgressDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QProgressDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Nodes only: enough to keep each stage busy for a few event-loop turns.
bool writeNodes(const QString &path, int nodes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text("<?xml version=\"1.0\"?>\n<graphml><graph id=\"g\">\n");
    for (int i = 0; i < nodes; ++i)
        text += "<node id=\"n" + QByteArray::number(i) + "\"/>\n";
    text += "</graph></graphml>\n";
    // A failed write returns -1 and a partial one a smaller count, so both come out as false.
    return file.write(text) == text.size();
}

class LoadCancel : public testing::TestWithParam<StageCase>
{
protected:
    void SetUp() override
    {
        core = TestCore::applicationCore();
        ASSERT_NE(core, nullptr);
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
    }

    App::Runtime *core = nullptr;
};

TEST_P(LoadCancel, LeavesTheShownGraphItsSceneAndItsLayoutAsTheyWere)
{
    const StageCase &c = GetParam();
    ASSERT_TRUE(core->coreWindow->loadGraphFile(
        TestUtil::dataFile(QStringLiteral("graphml/basic.graphml"))));
    Manager::GraphManager *manager = Manager::GraphManager::getInstance();
    Data::Graph *before = manager->getActiveGraph();
    ASSERT_NE(before, nullptr);
    // The other cases count on the load above leaving the layout playing; nothing here starts it.
    if (!c.playing)
        core->layoutThread->pauseLayout();
    Layout::LayoutThread *threadBefore = core->layoutThread;
    const unsigned int reloadsBefore = core->scene->getReloadCount();
    const int boxes = QOSG::Notifier::messageBoxCount();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("nodes.graphml"));
    ASSERT_TRUE(writeNodes(path, 50000));
    bool pressed = false;
    QTimer user;
    // With interval 0 the timer fires on each turn of the event loop. loadGraphFile() holds this
    // thread until it returns, so the press can only happen while the load itself lets events
    // through.
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QProgressDialog *dialog = visibleProgressDialog();
        // The label picks the stage, and pressed limits the test to one press even if the dialog
        // keeps the same label for further turns.
        if (!dialog || pressed || dialog->labelText() != QLatin1String(c.label))
            return;
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->isVisible()) {
                button->click();
                pressed = true;
            }
        }
    });
    user.start();
    EXPECT_FALSE(core->coreWindow->loadGraphFile(path));
    user.stop();

    // Without this, a load that failed for another reason, or never reached the stage, would look
    // like a cancelled one.
    EXPECT_TRUE(pressed);
    EXPECT_EQ(manager->getActiveGraph(), before);
    EXPECT_EQ(core->scene->getGraph(), before);
    EXPECT_EQ(core->scene->getReloadCount(), reloadsBefore);
    // Comparing the pointer shows that the layout thread was not replaced by a new one for the
    // same graph.
    EXPECT_EQ(core->layoutThread, threadBefore);
    EXPECT_EQ(core->alg->GetGraph(), before);
    EXPECT_EQ(!core->alg->IsPaused(), c.playing);
    // The user asked for the cancel, so no message box may report it as an error.
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes);
    EXPECT_EQ(visibleProgressDialog(), nullptr);
    // Nothing of the cancelled load stays behind: the next one is shown as ever.
    ASSERT_TRUE(core->coreWindow->loadGraphFile(
        TestUtil::dataFile(QStringLiteral("graphml/basic.graphml"))));
    EXPECT_NE(manager->getActiveGraph(), before);
    EXPECT_EQ(core->scene->getGraph(), manager->getActiveGraph());
    // Exactly one more than before the cancelled load, so the reload belongs to this load and the
    // cancelled one added none.
    EXPECT_EQ(core->scene->getReloadCount(), reloadsBefore + 1);
}

// Without a generator the cases would be told apart by index only. Test names may hold only
// letters, digits and underscores, which is why the names in the table are written as one word.
std::string stageName(const testing::TestParamInfo<StageCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Stages, LoadCancel, testing::ValuesIn(stageCases), stageName);

} // namespace
