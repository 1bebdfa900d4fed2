/*
 * Tests QOSG::OptionsWindow from the click on a settings group to what Apply leaves in the
 * configuration store, the config file, standard output and the types of the active graph. Helpers
 * find tree indexes and table rows by name; a typical test passes an index to itemClicked, edits
 * the attribute model and calls commitChanges, which carries the edits out of the dialog. The
 * store and the graph manager are shared by the whole process, so the fixtures set the values they
 * count on and some tests put back what they changed. Further tests cover a layout thread that
 * must stand still during Apply, and values of megabytes that are shown shortened but saved whole.
 */
#include "qosg/OptionsWindow.h"

#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "data/Type.h"
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/Notifier.h"
#include "qosg/PasswordDelegate.h"
#include "qosg/TreeModel.h"
#include "qosg/TreeModelItem.h"
#include "tests/common/TestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace {

using QOSG::OptionsWindow;

// The tree index of a dotted group path such as "Viewer.Display".
QModelIndex groupIndex(OptionsWindow &dialog, const QString &path)
{
    QOSG::TreeModel *model = dialog.getTreeModel();
    // An invalid index stands for the root of the tree, so the first segment is looked up among
    // the top-level groups.
    QModelIndex index;
    for (const QString &segment : path.split('.')) {
        QModelIndex found;
        for (int row = 0; row < model->rowCount(index); ++row) {
            const QModelIndex child = model->index(row, 0, index);
            if (model->data(child, Qt::DisplayRole).toString() == segment)
                found = child;
        }
        // One missing segment ends the search, so a path that exists just in part gives an invalid
        // index and not its deepest match.
        if (!found.isValid())
            return QModelIndex();
        index = found;
    }
    return index;
}

// Gives the first row with that name, or -1; the tests check this before they use the row.
int rowOf(QStandardItemModel *model, const QString &name)
{
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->item(i, 0)->text() == name)
            return i;
    }
    return -1;
}

// A missing row and an empty value both give an empty string, so use rowOf where the difference
// matters.
QString valueOf(QStandardItemModel *model, const QString &name)
{
    const int row = rowOf(model, name);
    return row < 0 ? QString() : model->item(row, 1)->text();
}

// Writes through the edit role, as an editor does. A failed assertion leaves this helper but not
// the calling test, which goes on with the value unchanged.
void setValueOf(QStandardItemModel *model, const QString &name, const QString &value)
{
    const int row = rowOf(model, name);
    ASSERT_GE(row, 0) << name.toStdString();
    model->item(row, 1)->setData(value, Qt::EditRole);
}

// Reads the file that Apply writes. A file that cannot be opened gives an empty array, so a
// contains() check on the result then fails by itself.
QByteArray readConfigFile()
{
    QFile file(App::ConfigStore::fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The graph belongs to the GraphManager and becomes the active one, so callers must not delete it.
// Null means that the file could not be opened or read.
Data::Graph *loadGraph(const char *path)
{
    QFile file(TestUtil::dataFile(QString::fromLatin1(path)));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return Manager::GraphManager::getInstance()->readGraphML(&file);
}

class OptionsWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        config = App::ConfigStore::getInstance();
        // Known starting values, set again for each test because the store outlives them. The
        // dialog reads them when it is built, so tests that need other values set them before
        // creating it.
        config->setValue("Viewer.Display.ViewDistance", "1000");
        config->setValue("Viewer.Display.Stereoscopic", "0");
        // A distinctive text, so that a search of the captured output for it is conclusive.
        config->setValue("Model.DB.Pass", "s3cret");
    }

    App::ConfigStore *config = nullptr;
};

TEST_F(OptionsWindowTest, StartsWithTheTreeAHiddenTableAndApplyDisabled)
{
    OptionsWindow dialog(nullptr, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Config Dialog");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(960, 480));
    EXPECT_FALSE(dialog.getApplyButton()->isEnabled());
    // The dialog has not been shown, so isVisible() would be false for every child; isHidden()
    // tells whether the table itself was hidden.
    EXPECT_TRUE(dialog.getAttributeView()->isHidden());
    EXPECT_TRUE(dialog.getTreeView()->isHeaderHidden());
    EXPECT_TRUE(groupIndex(dialog, "Viewer.Display").isValid());
    EXPECT_TRUE(groupIndex(dialog, "Model.DB").isValid());
}

TEST_F(OptionsWindowTest, ClickingAGroupShowsItsRowsInKeyOrder)
{
    OptionsWindow dialog(nullptr, nullptr);
    dialog.itemClicked(groupIndex(dialog, "Viewer.Display"));
    QStandardItemModel *table = dialog.getAttributeModel();
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(dialog.getAttributeView()->isHidden());
    EXPECT_TRUE(dialog.getApplyButton()->isEnabled());
    EXPECT_EQ(table->headerData(0, Qt::Horizontal).toString(), "Attribute");
    EXPECT_EQ(table->headerData(1, Qt::Horizontal).toString(), "Value");
    const int stereo = rowOf(table, "Stereoscopic");
    const int distance = rowOf(table, "ViewDistance");
    ASSERT_GE(stereo, 0);
    ASSERT_GE(distance, 0);
    // Stereoscopic sorts before ViewDistance. The rows in between are left open, so further
    // settings in the group do not break the test.
    EXPECT_LT(stereo, distance);
    EXPECT_EQ(valueOf(table, "Stereoscopic"), "0");
    EXPECT_EQ(valueOf(table, "ViewDistance"), "1000");
    // The Attribute column is readable but neither selectable nor editable.
    EXPECT_EQ(table->item(stereo, 0)->flags(), Qt::ItemIsEnabled);
    EXPECT_TRUE(table->item(stereo, 1)->flags() & Qt::ItemIsEditable);
}

// "Viewer" holds further groups but no setting directly below it, so there is no table to build
// and nothing to apply.
TEST_F(OptionsWindowTest, AGroupWithoutOwnSettingsShowsNothing)
{
    OptionsWindow dialog(nullptr, nullptr);
    dialog.itemClicked(groupIndex(dialog, "Viewer"));
    EXPECT_EQ(dialog.getAttributeModel(), nullptr);
    EXPECT_FALSE(dialog.getApplyButton()->isEnabled());
}

TEST_F(OptionsWindowTest, ARealMouseClickOnTheTreeShowsTheGroup)
{
    OptionsWindow dialog(nullptr, nullptr);
    dialog.show();
    // The position of a tree row is known once the window has been laid out on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeView *tree = dialog.getTreeView();
    const QModelIndex model = groupIndex(dialog, "Model");
    // A row inside a collapsed branch has an empty rectangle, so there would be nothing to click.
    tree->expand(model);
    const QModelIndex db = groupIndex(dialog, "Model.DB");
    const QRect rect = tree->visualRect(db);
    ASSERT_FALSE(rect.isEmpty());
    // visualRect() gives viewport coordinates, so the click has to go to the viewport and not to
    // the tree widget around it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    ASSERT_NE(dialog.getAttributeModel(), nullptr);
    EXPECT_GE(rowOf(dialog.getAttributeModel(), "HostName"), 0);
    dialog.close();
}

// Follows one changed value to the store, the file and standard output. The file joins key and
// value with "=", while the printed lines use a tab.
TEST_F(OptionsWindowTest, ApplyWritesStoreAndFileAndPrintsEveryLine)
{
    OptionsWindow dialog(nullptr, nullptr);
    dialog.itemClicked(groupIndex(dialog, "Viewer.Display"));
    setValueOf(dialog.getAttributeModel(), "ViewDistance", "2000");
    testing::internal::CaptureStdout();
    dialog.commitChanges();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(config->getValue("Viewer.Display.ViewDistance"), "2000");
    // The line breaks on both sides make this match a whole line, so a longer key with the same
    // ending or a longer value such as 20001 would not pass.
    EXPECT_TRUE(readConfigFile().contains("\nViewer.Display.ViewDistance=2000\n"));
    EXPECT_NE(out.find("Viewer.Display.ViewDistance\t2000\n"), std::string::npos) << out;
    // One line for every setting of the tree.
    for (const QString &line : config->getConfigLines()) {
        const QString key = line.section('\t', 0, 0);
        // The password is printed masked, so its stored line would not be found in the output.
        // Keys without a dot are left out of the comparison.
        if (key == "Model.DB.Pass" || !key.contains('.'))
            continue;
        EXPECT_NE(out.find((line + "\n").toStdString()), std::string::npos) << key.toStdString();
    }
    // The dialog stays open and shows what was applied.
    EXPECT_EQ(valueOf(dialog.getAttributeModel(), "ViewDistance"), "2000");
    config->setValue("Viewer.Display.ViewDistance", "1000");
}

// Apply where the file cannot be written (here: no config/ folder in the working directory)
// tells the user, once, and keeps the applied values in use.
TEST_F(OptionsWindowTest, AFailedSaveIsShownToTheUser)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString previous = QDir::currentPath();
    // Built while the working directory is still the usual one, so that just the save meets the
    // missing folder.
    OptionsWindow dialog(nullptr, nullptr);
    dialog.itemClicked(groupIndex(dialog, "Viewer.Display"));
    setValueOf(dialog.getAttributeModel(), "ViewDistance", "2500");
    // The check for exactly one box needs a count starting from zero, and this fixture's SetUp
    // does not reset it.
    QOSG::Notifier::resetMessageBoxRecord();
    // The working directory is shared by the whole process and the config file is found relative
    // to it, so it is changed just for the commit and put back before the checks.
    QDir::setCurrent(elsewhere.path());
    testing::internal::CaptureStdout();
    dialog.commitChanges();
    testing::internal::GetCapturedStdout();
    QDir::setCurrent(previous);

    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), 1);
    const QOSG::Notifier::MessageBoxRecord box = QOSG::Notifier::lastMessageBox();
    EXPECT_EQ(box.title, "Settings not saved");
    EXPECT_TRUE(box.text.contains("could not be saved to config/config")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("does not exist")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("previous file was kept")) << box.text.toStdString();
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_TRUE(box.visible);
    // The store takes the new value even though writing the file failed.
    EXPECT_EQ(config->getValue("Viewer.Display.ViewDistance"), "2500");
    // A failed save must not leave a folder or a partly written file behind.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    config->setValue("Viewer.Display.ViewDistance", "1000");
}

TEST_F(OptionsWindowTest, ThePasswordIsMaskedOnScreenAndOnStandardOutput)
{
    OptionsWindow dialog(nullptr, nullptr);
    dialog.itemClicked(groupIndex(dialog, "Model.DB"));
    QStandardItemModel *table = dialog.getAttributeModel();
    const int row = rowOf(table, "Pass");
    ASSERT_GE(row, 0);
    const QModelIndex pass = table->index(row, 1);
    // A mask of fixed length: the screen does not tell the password's length either.
    EXPECT_EQ(QOSG::PasswordDelegate::shownText(pass), "********");
    // The host name is in the same table and column, which shows that the mask depends on the
    // setting and not on the cell's position.
    EXPECT_EQ(QOSG::PasswordDelegate::shownText(table->index(rowOf(table, "HostName"), 1)),
              config->getValue("Model.DB.HostName"));

    // The editor does not show the typed text either.
    QAbstractItemDelegate *delegate = dialog.getAttributeView()->itemDelegateForColumn(1);
    ASSERT_NE(delegate, nullptr);
    QWidget parent;
    // The editor is owned here and is also a child of parent. Declared after parent, it is
    // destroyed first and takes itself off the parent's list, so it is not deleted twice.
    std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), pass));
    auto *lineEdit = qobject_cast<QLineEdit *>(editor.get());
    ASSERT_NE(lineEdit, nullptr);
    EXPECT_EQ(lineEdit->echoMode(), QLineEdit::Password);
    editor.reset();

    testing::internal::CaptureStdout();
    dialog.commitChanges();
    const std::string out = testing::internal::GetCapturedStdout();
    // The mask is for display: applying an untouched password must store the real text again and
    // not the asterisks.
    EXPECT_EQ(config->getValue("Model.DB.Pass"), "s3cret");
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
    EXPECT_NE(out.find("Model.DB.Pass\t********\n"), std::string::npos) << out;
}

// An edit passes through two stages before the store: the table on screen, and the values the
// dialog keeps for its groups. Choosing another group moves table edits into the kept values,
// while clicking the current group again reloads the table from them.
TEST_F(OptionsWindowTest, ClickingAwayKeepsEditsAndClickingAgainDropsThem)
{
    OptionsWindow dialog(nullptr, nullptr);
    const QModelIndex display = groupIndex(dialog, "Viewer.Display");
    const QModelIndex db = groupIndex(dialog, "Model.DB");

    dialog.itemClicked(display);
    setValueOf(dialog.getAttributeModel(), "ViewDistance", "3000");
    dialog.itemClicked(db);
    dialog.itemClicked(display);
    EXPECT_EQ(valueOf(dialog.getAttributeModel(), "ViewDistance"), "3000");

    setValueOf(dialog.getAttributeModel(), "ViewDistance", "4000");
    dialog.itemClicked(display);
    // The 4000 existed just in the table and is dropped. The table returns to the 3000 kept
    // earlier, not to the 1000 still in the store.
    EXPECT_EQ(valueOf(dialog.getAttributeModel(), "ViewDistance"), "3000");
    // Nothing reaches the store before Apply.
    EXPECT_EQ(config->getValue("Viewer.Display.ViewDistance"), "1000");
}

TEST_F(OptionsWindowTest, ValuesWithSeparatorsAreReadOnlyAndWrittenBackWhole)
{
    // The group "Viewer.Odd" exists through these two keys, so they are set before the dialog
    // builds its tree.
    config->setValue("Viewer.Odd.List", "a,b;c");
    config->setValue("Viewer.Odd.Plain", "p");
    OptionsWindow dialog(nullptr, nullptr);
    dialog.itemClicked(groupIndex(dialog, "Viewer.Odd"));
    QStandardItemModel *table = dialog.getAttributeModel();
    // Two rows for two keys: the separators in "a,b;c" must not split it into several.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(valueOf(table, "List"), "a,b;c");
    EXPECT_FALSE(table->item(rowOf(table, "List"), 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(table->item(rowOf(table, "Plain"), 1)->flags() & Qt::ItemIsEditable);
    // Editing the neighbour gives Apply something to write, and the read-only value has to come
    // through the same save in one piece.
    setValueOf(table, "Plain", "q");
    testing::internal::CaptureStdout();
    dialog.commitChanges();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(config->getValue("Viewer.Odd.List"), "a,b;c");
    EXPECT_EQ(config->getValue("Viewer.Odd.Plain"), "q");
    EXPECT_TRUE(readConfigFile().contains("\nViewer.Odd.List=a,b;c\n"));
}

class OptionsWithGraphTest : public OptionsWindowTest
{
protected:
    void SetUp() override
    {
        // Sets the base values first; hiding the base SetUp without calling it would leave config
        // null.
        OptionsWindowTest::SetUp();
        graph = loadGraph("qosg/ring.graphml");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use graph
        // without a check of their own.
        ASSERT_NE(graph, nullptr);
    }

    // The fallback thread is a static pointer and would go on pointing to a layout that ended with
    // its test.
    void TearDown() override { OptionsWindow::setFallbackLayoutThread(nullptr); }

    // Null when the graph has no type of that name; with several, the first is taken.
    Data::Type *typeNamed(const QString &name) const
    {
        const QList<Data::Type *> types = graph->getTypesByName(name);
        return types.isEmpty() ? nullptr : types.first();
    }

    // Compares the names directly below "Node Types". groupIndex would not do for this, because it
    // splits a path at its dots and a type's name may contain one.
    QModelIndex typeIndex(OptionsWindow &dialog, const QString &name)
    {
        const QModelIndex branch = groupIndex(dialog, "Node Types");
        QOSG::TreeModel *model = dialog.getTreeModel();
        for (int row = 0; row < model->rowCount(branch); ++row) {
            const QModelIndex child = model->index(row, 0, branch);
            if (model->data(child, Qt::DisplayRole).toString() == name)
                return child;
        }
        return QModelIndex();
    }

    // Owned by the GraphManager and freed when another graph is loaded, after which this pointer
    // must not be used.
    Data::Graph *graph = nullptr;
};

TEST_F(OptionsWithGraphTest, NodeTypesListsEveryTypeAndApplyChangesTheType)
{
    OptionsWindow dialog(nullptr, nullptr);
    const QModelIndex branch = groupIndex(dialog, "Node Types");
    ASSERT_TRUE(branch.isValid());
    EXPECT_EQ(dialog.getTreeModel()->rowCount(branch), graph->getTypes()->size());

    Data::Type *server = typeNamed("server");
    ASSERT_NE(server, nullptr);
    dialog.itemClicked(typeIndex(dialog, "server"));
    // The table starts from the type's own settings, not from a value in the store.
    EXPECT_EQ(valueOf(dialog.getAttributeModel(), "color.R"),
              server->getSettings()->value("color.R"));
    // Goes straight into the type object when applied, so the pointer taken earlier shows the
    // change. Neither the store nor the printed lines may mention it.
    setValueOf(dialog.getAttributeModel(), "color.R", "0.25");
    testing::internal::CaptureStdout();
    dialog.commitChanges();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(server->getSettings()->value("color.R"), "0.25");
    // Type settings are no configuration keys.
    EXPECT_EQ(config->getValue("color.R"), QString());
    EXPECT_EQ(out.find("color.R"), std::string::npos);
}

TEST_F(OptionsWithGraphTest, TheBranchOfAGraphThatIsNoLongerActiveIsSkipped)
{
    OptionsWindow dialog(nullptr, nullptr);
    dialog.itemClicked(typeIndex(dialog, "server"));
    // Leaves an unapplied edit for a type that is about to be freed with its graph.
    setValueOf(dialog.getAttributeModel(), "color.R", "0.5");
    // A download finishing while the dialog is open replaces (and frees) the graph.
    Data::Graph *other = loadGraph("graphml/basic.graphml");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(Manager::GraphManager::getInstance()->getActiveGraph(), other);
    testing::internal::CaptureStdout();
    // Apply must notice that the active graph has changed and leave the old types alone, since
    // their memory is gone.
    dialog.commitChanges();
    testing::internal::GetCapturedStdout();
    // Nor may the edit land in a type of the new graph, for example one that happens to have the
    // same name.
    for (Data::Type *type : *other->getTypes())
        EXPECT_NE(type->getSettings()->value("color.R"), "0.5") << type->getName().toStdString();
}

// A layout iterating on a graph on its own thread, stopped when the test ends.
struct RunningLayout
{
    explicit RunningLayout(Data::Graph *graph)
        : thread(&alg)
    {
        // The graph and the parameters are in place before the thread starts, since it works on
        // them from then on.
        alg.SetGraph(graph);
        alg.SetParameters(10, 0.7f, 1, true);
        thread.start();
        thread.playLayout();
    }
    ~RunningLayout()
    {
        // Takes the pointer back before the thread stops, so that no dialog can be handed a thread
        // that has ended.
        OptionsWindow::setFallbackLayoutThread(nullptr);
        thread.stop();
    }

    // Declared before thread, which is built with its address: members are destroyed in reverse
    // order, so the algorithm outlives the thread using it.
    Layout::FRAlgorithm alg;
    Layout::LayoutThread thread;
};

// Applies the "Viewer.Display" group of a new dialog, its echo on standard output swallowed.
void applyDisplayGroup()
{
    OptionsWindow dialog(nullptr, nullptr);
    dialog.itemClicked(groupIndex(dialog, "Viewer.Display"));
    testing::internal::CaptureStdout();
    dialog.commitChanges();
    testing::internal::GetCapturedStdout();
}

TEST_F(OptionsWithGraphTest, ApplyWhileTheLayoutRunsPausesAndResumesIt)
{
    RunningLayout layout(graph);
    // Starting is asynchronous. Without this wait Apply could come before the first iteration and
    // find nothing to pause.
    ASSERT_TRUE(TestUtil::waitFor([&] { return layout.thread.isLayoutRunning(); }));
    OptionsWindow::setFallbackLayoutThread(&layout.thread);

    // Whatever the machine's load, the settings must be re-applied while the layout
    // stands still.
    bool stoodStill = false;
    // Called by the dialog while it re-applies settings. Both conditions are needed: IsPaused()
    // tells that a pause was asked for, and the thread may still be finishing an iteration after
    // that.
    OptionsWindow::setReapplyObserver(
        [&] { stoodStill = layout.alg.IsPaused() && !layout.thread.isLayoutRunning(); });
    applyDisplayGroup();
    // The observer is static and refers to locals of this test, so it has to be cleared before
    // they go out of scope.
    OptionsWindow::setReapplyObserver({});
    EXPECT_TRUE(stoodStill);
    EXPECT_FALSE(layout.alg.IsPaused());
    // The pause flag is cleared by the time Apply returns, but the thread needs a moment to
    // iterate again, hence up to 3000 ms here.
    EXPECT_TRUE(TestUtil::waitFor([&] { return layout.thread.isLayoutRunning(); }, 3000));
}

TEST_F(OptionsWithGraphTest, ApplyWhileThePlayerPausedTheLayoutLeavesItPaused)
{
    RunningLayout layout(graph);
    ASSERT_TRUE(TestUtil::waitFor([&] { return layout.thread.isLayoutRunning(); }));
    layout.thread.pauseLayout();
    ASSERT_TRUE(TestUtil::waitFor([&] { return !layout.thread.isLayoutRunning(); }));
    OptionsWindow::setFallbackLayoutThread(&layout.thread);

    applyDisplayGroup();
    // Gives a layout resumed by mistake time to start moving; checked at once, the test could pass
    // before that showed.
    QTest::qWait(300);
    EXPECT_TRUE(layout.alg.IsPaused());
    EXPECT_FALSE(layout.thread.isLayoutRunning());
}

TEST_F(OptionsWindowTest, WithoutAGraphThereIsNoNodeTypesBranch)
{
    // Graphs loaded by earlier tests stay active in the shared manager, so this can be checked
    // just in a process that has loaded none, for example when the test runs alone.
    if (Manager::GraphManager::getInstance()->getActiveGraph())
        GTEST_SKIP() << "a graph is active in this process";
    OptionsWindow dialog(nullptr, nullptr);
    EXPECT_FALSE(groupIndex(dialog, "Node Types").isValid());
    EXPECT_EQ(dialog.getTreeModel()->getNodeTypesItem(), nullptr);
}

} // namespace

namespace {

// Values of megabytes (a long line pasted into config/config) in each kind of cell: a text,
// a file (whose editor stays open for short values) and the password.
struct LongValueCase
{
    const char *name;
    const char *group;
    const char *attribute;
    int megabytes;
    // True when the cell must show the fixed mask, false when it must show the shortened text.
    bool secret;
};

void PrintTo(const LongValueCase &c, std::ostream *os)
{
    *os << c.name;
}

const LongValueCase longValueCases[] = {
    {"text", "GraphMLParser", "serverUrl", 10, false},
    {"file", "Viewer.Textures", "Node", 10, false},
    {"password", "Model.DB", "Pass", 10, true},
};

class LongValueTest : public OptionsWindowTest, public testing::WithParamInterface<LongValueCase>
{};

// Takes one huge value through the stages where a full copy could slow the dialog or a shortened
// one could be saved by mistake: the painted cell, the editor made on demand, the store and the
// file.
TEST_P(LongValueTest, IsShownShortenedEditedWholeOnDemandAndSavedByteForByte)
{
    const LongValueCase &c = GetParam();
    // Group and attribute joined by a dot give the stored key, such as "Viewer.Textures" and
    // "Node" for "Viewer.Textures.Node".
    const QString key = QString::fromLatin1(c.group) + '.' + QString::fromLatin1(c.attribute);
    // Kept for the end of the test, because SetUp does not set the server address or the texture
    // again.
    const QString before = config->getValue(key);
    // A recognisable start, then megabytes of one letter, then a recognisable end.
    const QString value = QStringLiteral("start ") + QString(c.megabytes << 20, QLatin1Char('v'))
                          + QStringLiteral(" end");
    // 10 << 20 is 10,485,760 letters; with the 6 characters in front and the 4 behind, the value
    // has 10,485,770.
    config->setValue(key, value);

    OptionsWindow dialog(nullptr, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QElapsedTimer timer;
    timer.start();
    dialog.itemClicked(groupIndex(dialog, c.group));
    dialog.grab(); // lays out and paints the table as the screen would
    // The time is printed for the reader and not checked, since it depends on the machine and its
    // load.
    std::cout << "[ figure   ] " << c.name << ": " << c.megabytes << " MB value shown in "
              << timer.elapsed() << " ms" << std::endl;

    QStandardItemModel *table = dialog.getAttributeModel();
    ASSERT_NE(table, nullptr);
    const int row = rowOf(table, c.attribute);
    ASSERT_GE(row, 0);
    const QModelIndex cell = table->index(row, 1);
    const QString shown = QOSG::PasswordDelegate::shownText(cell);
    if (c.secret) {
        EXPECT_EQ(shown, "********");
    } else {
        // The extra character is the ellipsis, checked below, that replaces the part cut off.
        EXPECT_EQ(shown.size(), QOSG::PasswordDelegate::shownLength + 1);
        EXPECT_TRUE(shown.startsWith("start vvv")) << shown.left(20).toStdString();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    }
    // No editor holds the value until one is asked for.
    EXPECT_EQ(dialog.getAttributeView()->indexWidget(cell), nullptr);

    // Asked for, the editor has all of it.
    QAbstractItemDelegate *delegate = dialog.getAttributeView()->itemDelegateForIndex(cell);
    ASSERT_NE(delegate, nullptr);
    QWidget parent;
    std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), cell));
    ASSERT_NE(editor, nullptr);
    // The editor is filled in a separate step, as a view does it: createEditor makes the widget
    // and setEditorData brings in the value.
    delegate->setEditorData(editor.get(), cell);
    QLineEdit *line = qobject_cast<QLineEdit *>(editor.get());
    // For text and password the editor is the line edit itself. The file chooser wraps one in a
    // container, and findChild() searches just the children, so both ways are tried.
    if (!line)
        line = editor->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    // Compared inside EXPECT_TRUE, so that a failure does not print two texts of ten megabytes.
    EXPECT_TRUE(line->text() == value);
    // Dropped without setModelData, so what is applied next comes from the table and not from this
    // editor.
    editor.reset();

    testing::internal::CaptureStdout();
    dialog.commitChanges();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(config->getValue(key) == value);
    const QByteArray saved = readConfigFile();
    // The value is plain ASCII, so the Latin-1 conversion keeps it byte for byte.
    EXPECT_TRUE(saved.contains("\n" + key.toLatin1() + "=" + value.toLatin1() + "\n"));

    config->setValue(key, before);
    // Saves again so that the file loses the huge value too; restoring the store alone would leave
    // it for whoever reads the file next.
    EXPECT_TRUE(config->saveConfig());
}

// The suffix of the test name, so the names in longValueCases have to differ from one another.
std::string longValueName(const testing::TestParamInfo<LongValueCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(LongValues, LongValueTest, testing::ValuesIn(longValueCases),
                         longValueName);

} // namespace
