// The options dialog's editors for each kind of setting, its descriptions, and OK, Cancel and
// Apply.
#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "data/Type.h"
#include "manager/GraphManager.h"
#include "qosg/Notifier.h"
#include "qosg/OptionsWindow.h"
#include "qosg/SettingEditorDelegate.h"
#include "qosg/TreeModel.h"
#include "tests/common/TestUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using QOSG::OptionsWindow;

// Walks the tree one dotted segment at a time, starting from an invalid index, which stands for
// the root. "Viewer.Display.BackGround" takes three steps, and "Node Types" takes one because it
// holds no dot. A segment that matches no child ends the walk with an invalid index.
QModelIndex group(OptionsWindow &dialog, const QString &path)
{
    QOSG::TreeModel *model = dialog.getTreeModel();
    QModelIndex index;
    for (const QString &segment : path.split('.')) {
        QModelIndex found;
        for (int row = 0; row < model->rowCount(index); ++row) {
            const QModelIndex child = model->index(row, 0, index);
            if (model->data(child, Qt::DisplayRole).toString() == segment)
                found = child;
        }
        if (!found.isValid())
            return QModelIndex();
        index = found;
    }
    return index;
}

// The dialog showing the group of key, and the row of key in its table.
struct Shown
{
    // Owns the window, and with it the table and editors that the helpers below return, so those
    // pointers must not outlive this object.
    std::unique_ptr<OptionsWindow> dialog;
    // Stays -1 when the key has no row. cell() is then an invalid index and value() an empty
    // string, so tests check row first.
    int row = -1;

    QStandardItemModel *table() const { return dialog->getAttributeModel(); }
    // Column 0 holds the attribute's name, 1 its value and 2 its description.
    QModelIndex cell(int column = 1) const { return table()->index(row, column); }
    // The widget standing permanently in the value cell, or null when the cell gets an editor on
    // demand.
    QWidget *editor() const { return dialog->getAttributeView()->indexWidget(cell()); }
    QString value() const { return cell().data(Qt::EditRole).toString(); }
    // Looks up another row of the same table by name, as needed for a colour spread over several
    // rows. A missing name gives an empty string.
    QString valueOf(const QString &name) const
    {
        for (int i = 0; i < table()->rowCount(); ++i) {
            if (table()->item(i, 0)->text() == name)
                return table()->item(i, 1)->text();
        }
        return QString();
    }
};

// Opens a new dialog on the group of a dotted key and finds the key's row. The last dot separates
// the two parts: "Viewer.Display.BackGround.R" becomes the group "Viewer.Display.BackGround" and
// the name "R".
Shown show(const QString &key)
{
    Shown shown;
    shown.dialog = std::make_unique<OptionsWindow>(nullptr, nullptr);
    const QString groupPath = key.section('.', 0, -2);
    const QString name = key.section('.', -1);
    shown.dialog->itemClicked(group(*shown.dialog, groupPath));
    QStandardItemModel *table = shown.dialog->getAttributeModel();
    // A group without settings of its own has no table; row is then left at -1 for the caller to
    // notice.
    if (!table)
        return shown;
    for (int i = 0; i < table->rowCount(); ++i) {
        if (table->item(i, 0)->text() == name)
            shown.row = i;
    }
    return shown;
}

class OptionsEditors : public testing::Test
{
protected:
    void SetUp() override
    {
        // A box raised through Notifier would otherwise wait for a user.
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        config = App::ConfigStore::getInstance();
        // The store is one object for the whole process, so an edit applied by one test would
        // reach the next. Writing these values before a test starts gives it known starting
        // values, and makes sure that the keys looked up below exist.
        const std::pair<const char *, const char *> values[] = {
            {"Viewer.Display.Stereoscopic", "0"},
            {"Viewer.Display.NodesAlwaysOnTop", "0"},
            {"Viewer.Display.ViewDistance", "5000"},
            {"Viewer.Display.InterpolationSpeed", "0.1"},
            {"Viewer.Display.BackGround.R", "40"},
            {"Viewer.Display.BackGround.G", "70"},
            {"Viewer.Display.BackGround.B", "120"},
            {"Mouse.DoubleClickTime", "250"},
            {"Viewer.Textures.Node", "img/textures/node.png"},
            {"GraphMLParser.serverUrl", "http://127.0.0.1:8000/graphs/sample.graphml"},
            {"Model.DB.Pass", "pw"},
            {"Viewer.Unknown.Thing", "as is"},
        };
        for (const auto &value : values)
            config->setValue(QString::fromLatin1(value.first), QString::fromLatin1(value.second));
    }

    // Runs action once the next modal window (a question box) is up.
    static void whenModal(const std::function<void(QWidget *)> &action)
    {
        // The call that opens the box does not return until the box is closed, so the action must
        // be queued beforehand and then run from the box's own event loop. It is captured by copy
        // because this function has returned by then. The wait covers the time until the box has
        // become the active modal widget.
        QTimer::singleShot(0, qApp, [action] {
            ASSERT_TRUE(TestUtil::waitFor([] { return QApplication::activeModalWidget(); }));
            action(QApplication::activeModalWidget());
        });
    }

    static void clickButton(QWidget *box, const QString &text)
    {
        // The caption must match in full, since text() returns it as it was set.
        for (QPushButton *button : box->findChildren<QPushButton *>()) {
            if (button->text() == text) {
                button->click();
                // Leaves the loop at once, because the click may have closed the box whose buttons
                // are being walked.
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    App::ConfigStore *config = nullptr;
};

struct EditorCase
{
    const char *name;
    const char *key;
    const char *editorClass; // null: edited as plain text on a double click
};

void PrintTo(const EditorCase &c, std::ostream *os)
{
    *os << c.name;
}

class EditorKind : public OptionsEditors, public testing::WithParamInterface<EditorCase>
{};

// Checks which widget stands in the value cell and that putting it there changes nothing. The
// stored text has to come back character for character: the "5000" of ViewDistance must not turn
// into "5000.00" because a decimal spin box shows it.
TEST_P(EditorKind, FitsTheSetting)
{
    const EditorCase &c = GetParam();
    Shown shown = show(QString::fromLatin1(c.key));
    ASSERT_GE(shown.row, 0) << c.key;
    QWidget *editor = shown.editor();
    if (c.editorClass) {
        ASSERT_NE(editor, nullptr) << c.key;
        // inherits() also accepts base classes, so the "QWidget" expected for the texture proves
        // just that some editor stands there. TheFileChooserWritesTheNameAsTyped looks at its
        // parts.
        EXPECT_TRUE(editor->inherits(c.editorClass)) << editor->metaObject()->className();
    } else {
        EXPECT_EQ(editor, nullptr) << c.key;
    }
    // Showing a value never changes it.
    EXPECT_EQ(shown.value(), config->getValue(QString::fromLatin1(c.key)));
    // Filling an editor can emit its change signal, and that must not be taken for an edit by the
    // user.
    EXPECT_FALSE(shown.dialog->hasUnappliedEdits());
}

// The keys used here are set in SetUp, so their rows can be found. For the password this checks
// just that no editor stands in the cell; the mask itself is tested in OptionsWindowTest.cpp.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EditorKind,
    testing::Values(
        EditorCase{"switchIsACheckBox", "Viewer.Display.Stereoscopic", "QCheckBox"},
        EditorCase{"wholeNumberIsASpinBox", "Mouse.DoubleClickTime", "QSpinBox"},
        EditorCase{"numberIsADecimalSpinBox", "Viewer.Display.ViewDistance", "QDoubleSpinBox"},
        EditorCase{"skyComponentIsAColourButton", "Viewer.Display.BackGround.G", "QPushButton"},
        EditorCase{"textureIsAFileChooser", "Viewer.Textures.Node", "QWidget"},
        EditorCase{"textIsPlain", "GraphMLParser.serverUrl", nullptr},
        EditorCase{"passwordIsPlainButMasked", "Model.DB.Pass", nullptr},
        EditorCase{"unknownKeyIsPlain", "Viewer.Unknown.Thing", nullptr}),
    [](const testing::TestParamInfo<EditorCase> &param) { return std::string(param.param.name); });

// Follows one description to the three places where it shows: its own column and the tool tips of
// the name and value cells. The range at its end and the limits of the spin box have to agree,
// here 0 to 5000 with the unit ms.
TEST_F(OptionsEditors, DescriptionsShowWithRangeAndAsToolTips)
{
    Shown shown = show(QStringLiteral("Mouse.DoubleClickTime"));
    ASSERT_GE(shown.row, 0);
    EXPECT_EQ(shown.table()->headerData(2, Qt::Horizontal).toString(), "Description");
    const QString description = shown.cell(2).data().toString();
    EXPECT_TRUE(description.startsWith("Time within which a second click makes a double click"))
        << description.toStdString();
    EXPECT_TRUE(description.endsWith("(0\u20135000 ms)")) << description.toStdString();
    EXPECT_EQ(shown.cell(0).data(Qt::ToolTipRole).toString(), description);
    EXPECT_EQ(shown.cell(1).data(Qt::ToolTipRole).toString(), description);
    auto *spin = qobject_cast<QSpinBox *>(shown.editor());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 0);
    EXPECT_EQ(spin->maximum(), 5000);
    EXPECT_EQ(spin->suffix(), " ms");

    Shown unknown = show(QStringLiteral("Viewer.Unknown.Thing"));
    // A key without a description still gets its row, with this cell left empty.
    EXPECT_TRUE(unknown.cell(2).data().toString().isEmpty());
}

TEST_F(OptionsEditors, ACheckBoxWritesZeroOrOne)
{
    Shown shown = show(QStringLiteral("Viewer.Display.Stereoscopic"));
    auto *box = qobject_cast<QCheckBox *>(shown.editor());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    // click() emits both clicked and toggled, as a user's click does, while setChecked() would
    // emit just toggled.
    box->click();
    EXPECT_EQ(shown.value(), "1");
    EXPECT_TRUE(shown.dialog->hasUnappliedEdits());
    box->click();
    EXPECT_EQ(shown.value(), "0");
}

// The stored text must be the bare number: 400 in a spin box that displays "400 ms" is written as
// "400", and 0.25 as "0.25" without padding zeros.
TEST_F(OptionsEditors, SpinBoxesWriteTheStoredForm)
{
    Shown whole = show(QStringLiteral("Mouse.DoubleClickTime"));
    auto *spin = qobject_cast<QSpinBox *>(whole.editor());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), 250);
    spin->setValue(400);
    EXPECT_EQ(whole.value(), "400");

    Shown real = show(QStringLiteral("Viewer.Display.InterpolationSpeed"));
    auto *decimal = qobject_cast<QDoubleSpinBox *>(real.editor());
    ASSERT_NE(decimal, nullptr);
    // A decimal spin box rounds to its number of decimals, so this also shows that it has enough
    // of them for the stored 0.1.
    EXPECT_DOUBLE_EQ(decimal->value(), 0.1);
    EXPECT_DOUBLE_EQ(decimal->maximum(), 1.0);
    decimal->setValue(0.25);
    EXPECT_EQ(real.value(), "0.25");
}

// The button stands in the row of one component but reads and writes the three rows R, G and B as
// one colour. The new colour first reaches the table, and the store follows on commitChanges.
TEST_F(OptionsEditors, TheColourButtonWritesTheSkyAsBytesInItsOwnKeys)
{
    Shown shown = show(QStringLiteral("Viewer.Display.BackGround.R"));
    auto *button = qobject_cast<QPushButton *>(shown.editor());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(QOSG::SettingEditorDelegate::groupColour(shown.cell()), QColor(40, 70, 120));
    button->click();
    // The click returned although the picker is open, so the test can drive it directly. The
    // picker is found by its object name among the button's children, which makes that name part
    // of what the delegate has to keep.
    auto *picker = button->findChild<QColorDialog *>(QStringLiteral("colourDialog"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentColor(), QColor(40, 70, 120));
    picker->setCurrentColor(QColor(200, 10, 3));
    // Accepting the picker is what writes the colour into the table.
    picker->accept();
    EXPECT_EQ(shown.valueOf("R"), "200");
    // The button belongs to row R, so this and the next check show that its neighbours were
    // written too.
    EXPECT_EQ(shown.valueOf("G"), "10");
    EXPECT_EQ(shown.valueOf("B"), "3");

    shown.dialog->commitChanges();
    EXPECT_EQ(config->getValue("Viewer.Display.BackGround.R"), "200");
    EXPECT_EQ(config->getValue("Viewer.Display.BackGround.G"), "10");
    EXPECT_EQ(config->getValue("Viewer.Display.BackGround.B"), "3");
}

TEST_F(OptionsEditors, TheFileChooserWritesTheNameAsTyped)
{
    Shown shown = show(QStringLiteral("Viewer.Textures.Node"));
    QWidget *editor = shown.editor();
    ASSERT_NE(editor, nullptr);
    auto *line = editor->findChild<QLineEdit *>(QStringLiteral("pathLine"));
    auto *browse = editor->findChild<QToolButton *>(QStringLiteral("pathBrowse"));
    ASSERT_NE(line, nullptr);
    // The browse button is checked for presence and not pressed.
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(line->text(), "img/textures/node.png");
    line->setText(QStringLiteral("img/textures/metanode.png"));
    // setText() does not emit editingFinished, so the signal that ends a user's typing is sent by
    // hand.
    emit line->editingFinished();
    // The relative path must stay as typed and not become an absolute one.
    EXPECT_EQ(shown.value(), "img/textures/metanode.png");
}

TEST_F(OptionsEditors, OkAppliesAndCloses)
{
    Shown shown = show(QStringLiteral("Mouse.DoubleClickTime"));
    qobject_cast<QSpinBox *>(shown.editor())->setValue(321);
    // Without showing the dialog first, the check that it is no longer visible would pass whatever
    // OK did.
    shown.dialog->show();
    // Applying prints the settings; the output is captured and dropped to keep the test log
    // readable.
    testing::internal::CaptureStdout();
    shown.dialog->getButtonBox()->button(QDialogButtonBox::Ok)->click();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(config->getValue("Mouse.DoubleClickTime"), "321");
    EXPECT_FALSE(shown.dialog->isVisible());
}

TEST_F(OptionsEditors, ApplyKeepsTheDialogOpenAndLeavesNothingUnapplied)
{
    Shown shown = show(QStringLiteral("Mouse.DoubleClickTime"));
    qobject_cast<QSpinBox *>(shown.editor())->setValue(322);
    shown.dialog->show();
    testing::internal::CaptureStdout();
    shown.dialog->getApplyButton()->click();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(config->getValue("Mouse.DoubleClickTime"), "322");
    EXPECT_TRUE(shown.dialog->isVisible());
    EXPECT_FALSE(shown.dialog->hasUnappliedEdits());
    // Nothing left to ask about: Cancel closes at once.
    shown.dialog->getButtonBox()->button(QDialogButtonBox::Cancel)->click();
    // A leftover edit would make Cancel open the question box here, with nobody to answer it.
    EXPECT_FALSE(shown.dialog->isVisible());
}

// A type's colour is stored as four decimals 0..1; the colour button writes all four, the
// dialog says that such edits apply to this graph, and Apply gives the type its new colour.
TEST_F(OptionsEditors, TheColourButtonWritesATypeColourAsFractions)
{
    QFile file(TestUtil::dataFile(QStringLiteral("qosg/ring.graphml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reading makes this the active graph, whose types the dialog lists, so it has to happen
    // before the dialog is built.
    Data::Graph *graph = Manager::GraphManager::getInstance()->readGraphML(&file);
    ASSERT_NE(graph, nullptr);
    // value(0) gives null for an empty list, where first() would need an element.
    Data::Type *type = graph->getTypesByName(QStringLiteral("server")).value(0);
    ASSERT_NE(type, nullptr);

    OptionsWindow dialog(nullptr, nullptr);
    const QModelIndex branch = group(dialog, QStringLiteral("Node Types"));
    QOSG::TreeModel *tree = dialog.getTreeModel();
    for (int row = 0; row < tree->rowCount(branch); ++row) {
        const QModelIndex child = tree->index(row, 0, branch);
        if (child.data().toString() == QLatin1String("server"))
            dialog.itemClicked(child);
    }
    QStandardItemModel *table = dialog.getAttributeModel();
    ASSERT_NE(table, nullptr);
    // Stays -1 if the type has no such row, which the assertion after the loop catches.
    int red = -1;
    for (int i = 0; i < table->rowCount(); ++i) {
        if (table->item(i, 0)->text() == QLatin1String("color.R"))
            red = i;
    }
    ASSERT_GE(red, 0);
    EXPECT_TRUE(table->item(red, 2)->text().endsWith("applies to this graph"))
        << table->item(red, 2)->text().toStdString();
    // The dialog is never shown in this test, so isVisible() would be false in either case;
    // isHidden() tells whether the note itself was hidden.
    EXPECT_FALSE(dialog.findChild<QLabel *>(QStringLiteral("typeNote"))->isHidden());

    auto *button =
        qobject_cast<QPushButton *>(dialog.getAttributeView()->indexWidget(table->index(red, 1)));
    ASSERT_NE(button, nullptr);
    button->click();
    auto *picker = button->findChild<QColorDialog *>(QStringLiteral("colourDialog"));
    ASSERT_NE(picker, nullptr);
    // Types store a fourth component, color.A, so the picker has to offer alpha, unlike the
    // three-part sky colour.
    EXPECT_TRUE(picker->testOption(QColorDialog::ShowAlphaChannel));
    // Divided by 255, the components 255, 0, 51 and 102 give 1, 0, 0.2 and 0.4, the texts expected
    // after Apply.
    picker->setCurrentColor(QColor(255, 0, 51, 102));
    picker->accept();

    testing::internal::CaptureStdout();
    dialog.commitChanges();
    testing::internal::GetCapturedStdout();
    const QMap<QString, QString> *settings = type->getSettings();
    EXPECT_EQ(settings->value("color.R"), "1");
    EXPECT_EQ(settings->value("color.G"), "0");
    EXPECT_EQ(settings->value("color.B"), "0.2");
    EXPECT_EQ(settings->value("color.A"), "0.4");
}

// One answer to the question about unapplied edits, with the stored value and the dialog's state
// expected after it.
struct CancelCase
{
    const char *name;
    const char *answer;
    const char *stored; // Mouse.DoubleClickTime afterwards
    bool closed;
};

void PrintTo(const CancelCase &c, std::ostream *os)
{
    *os << c.name;
}

class CancelWithEdits : public OptionsEditors, public testing::WithParamInterface<CancelCase>
{};

// Leaves the dialog by Cancel and by closing its window, since both must ask the same question and
// treat the answer alike.
TEST_P(CancelWithEdits, AsksWhetherToApplyOrDiscard)
{
    const CancelCase &c = GetParam();
    for (const bool byCloseButton : {false, true}) {
        SCOPED_TRACE(byCloseButton ? "window closed" : "Cancel pressed");
        // The "apply" case leaves 999 in the store after the first pass. Without this reset the
        // second pass would set 999 over 999, and there would be no edit to ask about.
        config->setValue("Mouse.DoubleClickTime", "250");
        Shown shown = show(QStringLiteral("Mouse.DoubleClickTime"));
        qobject_cast<QSpinBox *>(shown.editor())->setValue(999);
        shown.dialog->show();
        // Stays empty if no box appears, so comparing it with the expected text also proves that
        // the question was asked.
        QString question;
        // Queued before the dialog is closed, because closing blocks while the question is open.
        // The locals captured by reference are still alive for that reason.
        whenModal([&](QWidget *box) {
            ASSERT_NE(qobject_cast<QMessageBox *>(box), nullptr);
            question = qobject_cast<QMessageBox *>(box)->text();
            clickButton(box, QString::fromLatin1(c.answer));
        });
        testing::internal::CaptureStdout();
        if (byCloseButton)
            shown.dialog->close();
        else
            shown.dialog->getButtonBox()->button(QDialogButtonBox::Cancel)->click();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(question, "Some settings were changed but not applied.");
        EXPECT_EQ(config->getValue("Mouse.DoubleClickTime"), c.stored);
        EXPECT_EQ(!shown.dialog->isVisible(), c.closed);
    }
}

// "Cancel" in the question box returns to the dialog: it stays open and the store keeps 250, just
// as with "Discard", which does close it.
INSTANTIATE_TEST_SUITE_P(Answers, CancelWithEdits,
                         testing::Values(CancelCase{"apply", "Apply", "999", true},
                                         CancelCase{"discard", "Discard", "250", true},
                                         CancelCase{"stay", "Cancel", "250", false}),
                         [](const testing::TestParamInfo<CancelCase> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
