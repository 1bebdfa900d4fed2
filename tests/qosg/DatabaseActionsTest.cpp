// File -> Save to Database and Open from Database against the live test server
// (pg_cluster.sh), with the graph manager's own connection.
#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "manager/GraphManager.h"
#include "model/DB.h"
#include "qosg/DocumentActions.h"
#include "qosg/Notifier.h"
#include "qosg/StoredGraphsDialog.h"
#include "tests/common/TestUtil.h"
#include "tests/model/TestDatabase.h"

#include <QAction>
#include <QMainWindow>
#include <QSqlDatabase>

#include <gtest/gtest.h>

namespace {

// Runs saving, listing, reopening and deleting of stored graphs against a real test database, and
// checks that the menu entries follow the host setting. Each test starts from emptied tables, so
// the exact layout counts it expects hold. The actions save and open through the graph manager's
// active graph, while the dialog lists and deletes over the manager's connection. That is why a
// graph must be loaded before the first save.
class DatabaseActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabase::useTestPort()) << "no test server configured";
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "1");
        manager = Manager::GraphManager::getInstance();
        conn = manager->getDB()->getConnection();
        ASSERT_TRUE(conn->isOpen());
        ASSERT_TRUE(TestDatabase::clearTables(conn));
        actions = new QOSG::DocumentActions(&window, nullptr);
    }

    Data::Graph *load(const char *fixture)
    {
        manager->loadGraph(TestUtil::dataFile(QStringLiteral("graphml/") + fixture));
        return manager->getActiveGraph();
    }

    QMainWindow window;
    Manager::GraphManager *manager = nullptr;
    QSqlDatabase *conn = nullptr;
    QOSG::DocumentActions *actions = nullptr;
};

TEST_F(DatabaseActionsTest, SavedGraphIsListedOpensAndCanBeDeleted)
{
    Data::Graph *graph = load("shared-types.graphml");
    ASSERT_NE(graph, nullptr);
    // Set before the saves, so that the check on the reopened graph shows the flag came back from
    // the database.
    graph->getNodes()->first()->setFixed(true);
    ASSERT_TRUE(actions->saveToDatabase(QStringLiteral("mine")));
    ASSERT_TRUE(actions->saveToDatabase(QStringLiteral("again")));

    QOSG::StoredGraphsDialog dialog(conn);
    ASSERT_EQ(dialog.getLayouts().size(), 2);
    // The later save is listed first: "again" is row 0 and "mine" row 1, both layouts of one
    // graph.
    EXPECT_EQ(dialog.getLayouts()[0].layoutName, QStringLiteral("again"));
    EXPECT_EQ(dialog.getLayouts()[0].nodeCount, graph->getNodes()->size());
    dialog.selectRow(1);
    dialog.openSelected();
    EXPECT_EQ(dialog.getLayoutId(), dialog.getLayouts()[1].layoutId);

    // Read before opening, which makes another graph the active one; after that the old pointer is
    // only compared, not followed.
    const int nodes = graph->getNodes()->size();
    ASSERT_TRUE(actions->openFromDatabase(dialog.getGraphId(), dialog.getLayoutId()));
    Data::Graph *opened = manager->getActiveGraph();
    ASSERT_NE(opened, graph);
    EXPECT_EQ(opened->getNodes()->size(), nodes);
    EXPECT_TRUE(opened->getNodes()->first()->isFixed());

    // Deleting asks first; no means nothing happens.
    QString asked;
    bool answer = false;
    // Both variables are captured by reference, so changing answer later changes the reply without
    // setting a new callback.
    dialog.setConfirm([&](const QString &question) {
        asked = question;
        return answer;
    });
    dialog.selectRow(0);
    dialog.deleteSelectedLayout();
    EXPECT_TRUE(asked.contains(QStringLiteral("again")));
    EXPECT_EQ(dialog.getLayouts().size(), 2);
    answer = true;
    // Relies on the refused deletion having left row 0 selected; the list then goes from 2 layouts
    // to 1.
    dialog.deleteSelectedLayout();
    EXPECT_EQ(dialog.getLayouts().size(), 1);
    dialog.selectRow(0);
    // Deleting the graph takes its last layout, "mine", with it, so the list ends up empty.
    dialog.deleteSelectedGraph();
    EXPECT_TRUE(dialog.getLayouts().isEmpty());

    // The graph is gone under the open one: saving a layout of it fails and says so.
    const int boxes = QOSG::Notifier::messageBoxCount();
    EXPECT_FALSE(actions->saveToDatabase(QStringLiteral("late")));
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes + 1);
    EXPECT_TRUE(QOSG::Notifier::lastMessageBox().text.contains(QStringLiteral("deleted")));
    EXPECT_EQ(manager->getActiveGraph(), opened);
    EXPECT_EQ(opened->getNodes()->size(), nodes);
    // Saved again, it becomes a new stored graph.
    EXPECT_TRUE(actions->saveToDatabase(QStringLiteral("new home")));
    // A fresh dialog reads the list anew.
    EXPECT_EQ(QOSG::StoredGraphsDialog(conn).getLayouts().size(), 1);
}

TEST_F(DatabaseActionsTest, WithoutAConfiguredDatabaseTheEntriesAreDisabledAndSayWhy)
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    const QString host = config->getValue("Model.DB.HostName");
    // The store is shared by the whole process, so the old host is put back below. The checks in
    // between are EXPECTs, which let the test run on to that line even when they fail.
    config->setValue("Model.DB.HostName", "");
    actions->updateDatabaseActions();
    for (QAction *action :
         {actions->getSaveToDatabaseAction(), actions->getOpenFromDatabaseAction()}) {
        EXPECT_FALSE(action->isEnabled());
        EXPECT_TRUE(action->toolTip().contains(QStringLiteral("Model.DB.HostName")));
    }
    config->setValue("Model.DB.HostName", host);
    actions->updateDatabaseActions();
    EXPECT_TRUE(actions->getSaveToDatabaseAction()->isEnabled());
    EXPECT_TRUE(actions->getOpenFromDatabaseAction()->isEnabled());
}

} // namespace
