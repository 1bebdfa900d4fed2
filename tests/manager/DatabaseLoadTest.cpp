// Loading graphs while the database server goes away, freezes and comes back, on a private
// cluster of its own.
#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "manager/GraphManager.h"
#include "model/DB.h"
#include "model/QueryWatchdog.h"
#include "qosg/DatabaseStatus.h"
#include "qosg/Notifier.h"
#include "tests/common/TestUtil.h"
#include "tests/manager/ReaderTestUtil.h"
#include "tests/model/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace {

// Short, so that the frozen case costs a second or two; the program's own bound is seconds.
const int testBoundMs = 1500;

struct OutageCase
{
    const char *name;
    // pg_cluster.sh commands that take the server away and bring it back.
    const char *takeAway;
    const char *bringBack;
};

void PrintTo(const OutageCase &c, std::ostream *os)
{
    *os << c.name;
}

const OutageCase outageCases[] = {
    {"stoppedMidRun", "stop", "start"},
    {"frozen", "freeze", "thaw"},
};

class DatabaseOutage : public testing::TestWithParam<OutageCase>
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(TestDatabase::useTestPort()) << "no test server configured";
        ReaderTestUtil::useReaderSettings();
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        Model::QueryWatchdog::setBoundMs(testBoundMs);
    }

    void SetUp() override
    {
        manager = Manager::GraphManager::getInstance();
        ASSERT_TRUE(manager->getDB()->reconnectIfLost());
    }

    qlonglong storedGraphs()
    {
        return TestDatabase::scalar(manager->getDB()->getConnection(),
                                    QStringLiteral("SELECT COUNT(*) FROM graphs"));
    }

    Data::Graph *load()
    {
        manager->loadGraph(TestUtil::dataFile(QStringLiteral("graphml/basic.graphml")));
        return manager->getActiveGraph();
    }

    Manager::GraphManager *manager = nullptr;
};

TEST_P(DatabaseOutage, LoadShowsTheGraphLocallyAndTheNextLoadAfterTheReturnStoresItAgain)
{
    const OutageCase &c = GetParam();
    QStatusBar bar;
    auto *status = new QOSG::DatabaseStatus(&bar);
    EXPECT_EQ(status->text(), "Database: connected");

    Data::Graph *stored = load();
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->isInDB());
    const qlonglong rowsBefore = storedGraphs();
    ASSERT_GE(rowsBefore, 1);

    QSignalSpy messages(manager, &Manager::GraphManager::databaseMessage);
    const int boxes = QOSG::Notifier::messageBoxCount();
    ASSERT_TRUE(TestDatabase::cluster(QString::fromLatin1(c.takeAway)));

    // A load that is never released would hang the program: the server comes back after a
    // minute at the latest, and the case fails on the time it took.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread rescue([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return finished; }))
            TestDatabase::cluster(QString::fromLatin1(c.bringBack));
    });
    QElapsedTimer timer;
    timer.start();
    Data::Graph *local = load();
    const qint64 lateMs = timer.elapsed();
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_one();
    rescue.join();
    status->refresh();
    const QString statusText = status->text();
    const QString barMessage = bar.currentMessage();
    ASSERT_TRUE(TestDatabase::cluster(QString::fromLatin1(c.bringBack)));
    std::cout << "[ figure   ] " << c.name << ": load took " << lateMs << " ms with a bound of "
              << testBoundMs << " ms" << std::endl;

    // The graph is shown, as a local one, and the status bar said why, once.
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local, stored);
    EXPECT_FALSE(local->isInDB());
    EXPECT_EQ(local->getNodes()->size(), 3);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_TRUE(barMessage.contains("kept locally")) << barMessage.toStdString();
    EXPECT_EQ(statusText, "Database: not connected");
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes);
    // Bounded: the statement bound plus a connect time-out, checked loosely (a loaded machine
    // and the sanitizers stretch it).
    EXPECT_LT(lateMs, 30000);

    // The server is back: the next load reconnects and stores the graph again.
    Data::Graph *again = load();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isInDB());
    EXPECT_EQ(storedGraphs(), rowsBefore + 1);
    status->refresh();
    EXPECT_EQ(status->text(), "Database: connected");
}

std::string outageName(const testing::TestParamInfo<OutageCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Outages, DatabaseOutage, testing::ValuesIn(outageCases), outageName);

TEST(DatabaseConnectionTest, StatementsAreBoundedByTheServerAndTheConnectionKeptAlive)
{
    ASSERT_TRUE(TestDatabase::useTestPort());
    Model::DB *db = Manager::GraphManager::getInstance()->getDB();
    ASSERT_TRUE(db->reconnectIfLost());
    QSqlQuery query(*db->getConnection());
    ASSERT_TRUE(query.exec(QStringLiteral("SHOW statement_timeout")) && query.next());
    EXPECT_EQ(query.value(0).toString(), "5s");
    const int fd = Model::QueryWatchdog::socketOf(*db->getConnection());
    ASSERT_GE(fd, 0);
    int on = 0;
    socklen_t size = sizeof(on);
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &size), 0);
    EXPECT_EQ(on, 1);
}

// A load cancelled while its graph is built leaves the database as it was: the row made for
// the new graph (and its layout) goes again, and the stored graph stays the active one.
TEST(DatabaseCancelTest, CancelWhileBuildingLeavesTheRowsAsTheyWere)
{
    ASSERT_TRUE(TestDatabase::useTestPort());
    ReaderTestUtil::useReaderSettings();
    QOSG::Notifier::setAutoCloseMessageBoxes(true);
    Manager::GraphManager *manager = Manager::GraphManager::getInstance();
    ASSERT_TRUE(manager->getDB()->reconnectIfLost());
    QSqlDatabase *conn = manager->getDB()->getConnection();
    manager->loadGraph(TestUtil::dataFile(QStringLiteral("graphml/basic.graphml")));
    Data::Graph *before = manager->getActiveGraph();
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(before->isInDB());
    const auto count = [conn](const char *table) {
        return TestDatabase::scalar(conn,
                                    QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
    };
    const qlonglong graphRows = count("graphs");
    const qlonglong layoutRows = count("layouts");
    const auto graphsBefore = manager->getGraphs();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("many.graphml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text("<?xml version=\"1.0\"?>\n<graphml><graph id=\"g\">\n");
    for (int i = 0; i < 200000; ++i)
        text += "<node id=\"n" + QByteArray::number(i) + "\"/>\n";
    text += "</graph></graphml>\n";
    ASSERT_EQ(file.write(text), text.size());
    file.close();

    bool pressed = false;
    bool rowWhileBuilding = false;
    QTimer user;
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QProgressDialog *dialog = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *shown = qobject_cast<QProgressDialog *>(widget); shown && shown->isVisible())
                dialog = shown;
        }
        if (!dialog || pressed || dialog->labelText() != QStringLiteral("Building the graph"))
            return;
        rowWhileBuilding = count("graphs") == graphRows + 1;
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->isVisible()) {
                button->click();
                pressed = true;
            }
        }
    });
    user.start();
    manager->loadGraph(path);
    user.stop();

    EXPECT_TRUE(pressed);
    // The new graph had its row while it was built.
    EXPECT_TRUE(rowWhileBuilding);
    EXPECT_EQ(manager->getActiveGraph(), before);
    EXPECT_EQ(manager->getGraphs(), graphsBefore);
    EXPECT_EQ(count("graphs"), graphRows);
    EXPECT_EQ(count("layouts"), layoutRows);
}

} // namespace
