// With "App.Language" = en, no text of the program's original language is left on any window,
// menu, tool tip or message box; without it the original texts stay.
#include "app/Language.h"

#include "app/Runtime.h"
#include "manager/GraphManager.h"
#include "qosg/Actions.h"
#include "qosg/CoreWindow.h"
#include "qosg/Notifier.h"
#include "qosg/OptionsWindow.h"
#include "qosg/TreeModel.h"
#include "tests/common/TestUtil.h"
#include "tests/qosg/ApplicationCore.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// The source texts the English translation changes in more than its mnemonic or a trailing
// ellipsis ("Reload" becoming "&Reload" keeps the tool tip "Reload", which is English).
QStringList changedSources()
{
    QFile file(QStringLiteral(G3D_SOURCE_DIR "/app/i18n/graph3d_en.ts"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument ts;
    EXPECT_TRUE(bool(ts.setContent(&file)));
    QStringList sources;
    const QDomNodeList messages = ts.elementsByTagName(QStringLiteral("message"));
    for (int i = 0; i < messages.size(); ++i) {
        const QDomElement message = messages.at(i).toElement();
        const QString source = message.firstChildElement(QStringLiteral("source")).text();
        const QString translation = message.firstChildElement(QStringLiteral("translation")).text();
        if (!translation.isEmpty()
            && QOSG::Actions::toolTipFor(translation) != QOSG::Actions::toolTipFor(source))
            sources << source;
    }
    return sources;
}

void collect(const QList<QAction *> &actions, QStringList *texts)
{
    for (QAction *action : actions) {
        *texts << action->text() << action->toolTip() << action->statusTip();
        if (action->menu())
            collect(action->menu()->actions(), texts);
    }
}

// Every text a widget tree shows: titles, labels, button texts, tool tips, combo entries,
// menus and their entries, table headers and the cells of item views. Setting names (the
// options tree and the first column of its table) are keys of the file, not words of a
// language, and are left out.
QStringList shownTexts(QWidget *top)
{
    QStringList texts;
    QList<QWidget *> widgets = top->findChildren<QWidget *>();
    widgets.prepend(top);
    for (QWidget *widget : widgets) {
        texts << widget->windowTitle() << widget->toolTip();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            const QAbstractItemModel *model = view->model();
            if (qobject_cast<const QOSG::TreeModel *>(model))
                continue;
            const bool keyColumn = qobject_cast<const QStandardItemModel *>(model) != nullptr;
            for (int c = 0; c < model->columnCount(); ++c)
                texts << model->headerData(c, Qt::Horizontal).toString();
            std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
                for (int r = 0; r < model->rowCount(parent); ++r) {
                    for (int c = keyColumn ? 1 : 0; c < model->columnCount(parent); ++c) {
                        const QModelIndex index = model->index(r, c, parent);
                        texts << index.data().toString() << index.data(Qt::ToolTipRole).toString();
                        if (c == 0)
                            walk(index);
                    }
                }
            };
            walk(QModelIndex());
        }
        collect(widget->actions(), &texts);
    }
    texts.removeAll(QString());
    return texts;
}

App::Runtime *englishCore()
{
    static App::Runtime *runtime = [] {
        EXPECT_TRUE(App::Language::use(QStringLiteral("en")));
        return TestCore::startApplicationCore();
    }();
    return runtime;
}

void expectNoSourceText(const QStringList &texts, const char *where)
{
    const QStringList sources = changedSources();
    ASSERT_FALSE(sources.isEmpty());
    for (const QString &text : texts) {
        EXPECT_FALSE(sources.contains(text)) << where << ": " << text.toStdString();
        // The original language's sentences, wherever they might be embedded.
        for (const QString &source : sources) {
            if (source.size() > 12) {
                EXPECT_FALSE(text.contains(source)) << where << ": " << text.toStdString();
            }
        }
    }
}

class EnglishTexts : public testing::Test
{
protected:
    void SetUp() override
    {
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        ASSERT_NE(englishCore(), nullptr);
        window = englishCore()->coreWindow;
    }

    QOSG::CoreWindow *window = nullptr;
};

TEST_F(EnglishTexts, MainWindowMenusAndToolTips)
{
    const QStringList texts = shownTexts(window);
    EXPECT_TRUE(texts.contains("&File"));
    EXPECT_TRUE(texts.contains("&Open\u2026"));
    EXPECT_TRUE(texts.contains("Open")); // the tool tip of Open
    expectNoSourceText(texts, "main window");
}

TEST_F(EnglishTexts, OptionsDialog)
{
    QOSG::OptionsWindow dialog(nullptr, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Options");
    // Every group shown once, so that every table header and cell is looked at.
    QOSG::TreeModel *tree = dialog.getTreeModel();
    QStringList texts;
    std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        for (int r = 0; r < tree->rowCount(parent); ++r) {
            const QModelIndex index = tree->index(r, 0, parent);
            dialog.itemClicked(index);
            texts << shownTexts(&dialog);
            visit(index);
        }
    };
    visit(QModelIndex());
    EXPECT_TRUE(texts.contains("Setting"));
    expectNoSourceText(texts, "options dialog");
}

TEST_F(EnglishTexts, MessageBoxesAndProgress)
{
    Manager::GraphManager *manager = Manager::GraphManager::getInstance();
    const int boxes = QOSG::Notifier::messageBoxCount();
    manager->loadGraph(TestUtil::dataFile(QStringLiteral("graphml/root-svg.graphml")));
    ASSERT_EQ(QOSG::Notifier::messageBoxCount(), boxes + 1);
    QOSG::Notifier::MessageBoxRecord box = QOSG::Notifier::lastMessageBox();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, "The selected file is not a valid GraphML file.");
    expectNoSourceText({box.title, box.text, box.informativeText}, "rejection box");

    manager->loadGraphFromUrl(QStringLiteral("ftp://127.0.0.1/x.graphml"));
    ASSERT_EQ(QOSG::Notifier::messageBoxCount(), boxes + 2);
    box = QOSG::Notifier::lastMessageBox();
    expectNoSourceText({box.title, box.text, box.informativeText}, "download box");

    QOSG::Notifier *notifier = englishCore()->notifier;
    notifier->showProgressBar();
    EXPECT_EQ(notifier->getProgressDialog()->labelText(), "Loading\u2026");
    expectNoSourceText(shownTexts(notifier->getProgressDialog()), "progress window");
    notifier->hideProgressBar();
}

// Without the setting the program speaks as it always did; an unknown language changes
// nothing either.
TEST(OriginalTexts, ComeBackWithoutTheSetting)
{
    ASSERT_TRUE(App::Language::use(QString()));
    EXPECT_EQ(QCoreApplication::translate("Manager::GraphManager", "Chyba"), "Chyba");
    {
        QMainWindow window;
        QOSG::Actions actions(&window);
        EXPECT_EQ(actions.load->text(), "&Load");
        EXPECT_EQ(actions.load->toolTip(), "Load");
    }
    EXPECT_FALSE(App::Language::use(QStringLiteral("xx")));
    EXPECT_EQ(QCoreApplication::translate("QOSG::OptionsWindow", "Config Dialog"), "Config Dialog");

    ASSERT_TRUE(App::Language::use(QStringLiteral("en")));
    EXPECT_EQ(QCoreApplication::translate("Manager::GraphManager", "Chyba"), "Error");
    // Texts of any class: the translation is not tied to where a text was first written.
    EXPECT_EQ(QCoreApplication::translate("Some::OtherPlace", "Config Dialog"), "Options");
}

} // namespace
