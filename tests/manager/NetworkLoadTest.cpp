#include "data/Graph.h"
#include "data/Node.h"
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/Notifier.h"
#include "tests/common/TestUtil.h"
#include "tests/manager/ReaderTestUtil.h"
#include "tests/manager/TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <ostream>

namespace {

class NetworkLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReaderTestUtil::useReaderSettings();
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        QOSG::Notifier::resetMessageBoxRecord();
        manager = Manager::GraphManager::getInstance();
        Manager::GraphManager::DownloadLimits limits;
        limits.transferTimeoutMs = 1000;
        limits.deadlineMs = 3000;
        limits.maxBytes = 1 << 20;
        limits.maxRedirects = 3;
        manager->setDownloadLimits(limits);
        server = std::make_unique<TestHttpServer>(
            ReaderTestUtil::fixture(QStringLiteral("basic.graphml")));
        ASSERT_TRUE(server->start());
    }

    // Starts the download and runs events until it was read; returns the time it took.
    qint64 download(const QString &url)
    {
        QElapsedTimer clock;
        clock.start();
        manager->loadGraphFromUrl(url, QString());
        EXPECT_TRUE(
            TestUtil::waitFor([this] { return manager->getPendingDownloadCount() == 0; }, 20000));
        // Released replies and access managers go at the next deferred-delete pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_TRUE(manager->findChildren<QNetworkAccessManager *>().isEmpty());
        return clock.elapsed();
    }

    void expectFailed(const QString &url, qint64 maxMs = 8000)
    {
        Data::Graph *before = manager->getActiveGraph();
        const int boxes = QOSG::Notifier::messageBoxCount();
        const qint64 took = download(url);
        EXPECT_EQ(manager->getActiveGraph(), before);
        EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes + 1);
        EXPECT_EQ(QOSG::Notifier::lastMessageBox().title, QStringLiteral("Chyba"));
        EXPECT_EQ(QOSG::Notifier::lastMessageBox().text,
                  QStringLiteral("Zvoleny subor nie je validny GraphML subor."));
        EXPECT_LT(took, maxMs);
    }

    Manager::GraphManager *manager = nullptr;
    std::unique_ptr<TestHttpServer> server;
};

} // namespace

TEST_F(NetworkLoadTest, ValidDocumentBecomesTheActiveGraph)
{
    Data::Graph *before = manager->getActiveGraph();
    download(server->url(QStringLiteral("/valid")));
    ASSERT_NE(manager->getActiveGraph(), nullptr);
    EXPECT_NE(manager->getActiveGraph(), before);
    EXPECT_EQ(manager->getActiveGraph()->getNodes()->size(), 3);
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), 0);
}

TEST_F(NetworkLoadTest, RedirectIsFollowed)
{
    Data::Graph *before = manager->getActiveGraph();
    download(server->url(QStringLiteral("/redirect")));
    EXPECT_NE(manager->getActiveGraph(), before);
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), 0);
}

TEST_F(NetworkLoadTest, NotFoundPageIsNotParsedEvenWhenItIsGraphML)
{
    expectFailed(server->url(QStringLiteral("/missing")));
}

TEST_F(NetworkLoadTest, ServerErrorFails)
{
    expectFailed(server->url(QStringLiteral("/error")));
}

TEST_F(NetworkLoadTest, EndlessRedirectsEnd)
{
    expectFailed(server->url(QStringLiteral("/loop")));
    EXPECT_LE(server->connectionCount(), 6);
}

TEST_F(NetworkLoadTest, RefusedConnectionFails)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    expectFailed(QStringLiteral("http://127.0.0.1:%1/valid").arg(port));
}

TEST_F(NetworkLoadTest, StalledBodyEndsByTheTransferTimeout)
{
    expectFailed(server->url(QStringLiteral("/stall")));
}

TEST_F(NetworkLoadTest, DrippingBodyEndsByTheDeadline)
{
    expectFailed(server->url(QStringLiteral("/drip")));
}

TEST_F(NetworkLoadTest, EndlessBodyEndsByTheSizeCap)
{
    expectFailed(server->url(QStringLiteral("/endless")));
}

TEST_F(NetworkLoadTest, HugeDeclaredLengthEndsAtOnce)
{
    expectFailed(server->url(QStringLiteral("/huge")), 2000);
}

TEST_F(NetworkLoadTest, NonHttpAddressesAreRefused)
{
    expectFailed(QStringLiteral("file:///etc/passwd"), 1000);
    expectFailed(QString(), 1000);
}

TEST_F(NetworkLoadTest, FailedDownloadPlaysAPlayingLayoutAgain)
{
    ReaderTestUtil::StandbyLayout layout;
    manager->setFallbackLayoutThread(&layout.thread);
    layout.thread.playLayout();

    manager->loadGraphFromUrl(server->url(QStringLiteral("/missing")), QString());
    // Paused while the download runs...
    EXPECT_TRUE(layout.alg.IsPaused());
    ASSERT_TRUE(
        TestUtil::waitFor([this] { return manager->getPendingDownloadCount() == 0; }, 10000));
    // ...and playing again once it failed.
    EXPECT_FALSE(layout.alg.IsPaused());
    manager->setFallbackLayoutThread(nullptr);
}

TEST_F(NetworkLoadTest, DocumentsNeverMakeTheReaderConnect)
{
    const QString base = server->url(QString());
    QByteArray document = "<?xml version=\"1.0\"?>\n<!DOCTYPE graphml SYSTEM \"" + base.toUtf8()
                          + "/graphml.dtd\">\n"
                            "<graphml xmlns:xi=\"http://www.w3.org/2001/XInclude\">"
                            "<xi:include href=\""
                          + base.toUtf8()
                          + "/valid\"/>"
                            "<graph id=\"G\"><node id=\"a\"><data key=\"k\">x</data></node>"
                            "</graph></graphml>";
    const ReaderTestUtil::Loaded loaded = ReaderTestUtil::loadBytes(document);
    EXPECT_TRUE(loaded.accepted);
    TestUtil::waitFor([] { return false; }, 300);
    EXPECT_EQ(server->connectionCount(), 0);
}
