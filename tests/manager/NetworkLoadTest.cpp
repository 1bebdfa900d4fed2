/*
 * Downloads graphs through the GraphManager singleton from a local TestHttpServer and checks which
 * graph is active afterwards and what the message box says. The fixture sets short limits and
 * starts the server, download() runs events until nothing is pending, and expectFailed() puts the
 * checks for a failure around it. The manager outlives each test, so the active graph is compared
 * with the one from before the download. The last test loads bytes directly and checks that the
 * reader itself opens no connection.
 */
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
#include <QMessageBox>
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
        // Lets the boxes close by themselves; nobody is there to press a button during a test.
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        // The record is shared by the whole process, so it is cleared for tests that expect a
        // count of 0.
        QOSG::Notifier::resetMessageBoxRecord();
        manager = Manager::GraphManager::getInstance();
        Manager::GraphManager::DownloadLimits limits;
        // The limits differ so that each failure has one cause: 1 s without data, 3 s for the
        // whole download, 1048576 bytes and 3 redirects. The expected texts in the failure cases
        // quote the 1 s, the 3 s and the 3, so change them together.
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
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot be
        // used in a function that returns qint64. The 20 s lie well above the 3 s deadline.
        EXPECT_TRUE(
            TestUtil::waitFor([this] { return manager->getPendingDownloadCount() == 0; }, 20000));
        // Released replies and access managers go at the next deferred-delete pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // Each download must clean up after itself; an access manager still below the GraphManager
        // here would pile up with every load.
        EXPECT_TRUE(manager->findChildren<QNetworkAccessManager *>().isEmpty());
        return clock.elapsed();
    }

    // The download fails, the active graph stays, and one box says that the download failed,
    // from where, and why (a text containing cause).
    void expectFailed(const QString &url, const QString &cause, qint64 maxMs = 8000)
    {
        // May be null when no graph was loaded earlier; the check is only that the failure leaves
        // it unchanged.
        Data::Graph *before = manager->getActiveGraph();
        const int boxes = QOSG::Notifier::messageBoxCount();
        const qint64 took = download(url);
        EXPECT_EQ(manager->getActiveGraph(), before);
        // Exactly one more box: a failure that is reported twice, or not at all, fails here.
        EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes + 1);
        const QOSG::Notifier::MessageBoxRecord box = QOSG::Notifier::lastMessageBox();
        EXPECT_EQ(box.title, QStringLiteral("Chyba"));
        EXPECT_EQ(box.text, QStringLiteral("The graph could not be downloaded from %1.").arg(url));
        EXPECT_TRUE(box.informativeText.contains(cause))
            << box.informativeText.toStdString() << " lacks " << cause.toStdString();
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        // Bounds the whole download, so a failure that arrives with the right text but too late is
        // caught as well.
        EXPECT_LT(took, maxMs);
    }

    Manager::GraphManager *manager = nullptr;
    // googletest makes a new fixture object for each test, so each has its own server and
    // connectionCount() covers that test alone.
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
    // SetUp cleared the record, so 0 means that the successful load showed no box at all.
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), 0);
}

TEST_F(NetworkLoadTest, RedirectIsFollowed)
{
    Data::Graph *before = manager->getActiveGraph();
    download(server->url(QStringLiteral("/redirect")));
    EXPECT_NE(manager->getActiveGraph(), before);
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), 0);
}

// Each way a download can fail, with the cause the box gives. A 404 page is not read even
// when it is GraphML.
struct FailureCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    const char *path;
    // A part of the box's informative text; the details around it may differ.
    const char *cause;
    // Upper bound for the download's duration in milliseconds.
    qint64 maxMs;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class DownloadFailureMessage : public NetworkLoadTest,
                               public testing::WithParamInterface<FailureCase>
{};

TEST_P(DownloadFailureMessage, SaysWhatFailedAndWhy)
{
    const FailureCase &c = GetParam();
    expectFailed(server->url(QString::fromLatin1(c.path)), QString::fromUtf8(c.cause), c.maxMs);
}

// Most cases get 8 s, well above the 3 s deadline. The huge declared length gets 2 s, less than
// the deadline, so that case cannot pass by merely running out of time.
INSTANTIATE_TEST_SUITE_P(
    Causes, DownloadFailureMessage,
    testing::Values(FailureCase{"notFound", "/missing", "HTTP status 404 (Not Found)", 8000},
                    FailureCase{"serverError", "/error", "HTTP status 500 (Internal Server Error)",
                                8000},
                    FailureCase{"redirectLoop", "/loop", "Too many redirects (more than 3)", 8000},
                    FailureCase{"stalledBody", "/stall", "Time-out: no data arrived for 1 s", 8000},
                    FailureCase{"drippingBody", "/drip",
                                "Time-out: the download took longer than the allowed 3 s", 8000},
                    FailureCase{"endlessBody", "/endless",
                                "Size limit: the download grew beyond the limit", 8000},
                    // Refused at once from the declared length, before any body arrives.
                    FailureCase{"hugeDeclaredLength", "/huge",
                                "Size limit: the server announced 100000000000 bytes", 2000}),
    [](const testing::TestParamInfo<FailureCase> &param) { return std::string(param.param.name); });

TEST_F(NetworkLoadTest, EndlessRedirectsEnd)
{
    expectFailed(server->url(QStringLiteral("/loop")), QStringLiteral("Too many redirects"));
    // The first request and 3 allowed redirects make 4 requests, so the bound of 6 leaves some
    // room but still catches a loop that goes on.
    EXPECT_LE(server->connectionCount(), 6);
}

TEST_F(NetworkLoadTest, RefusedConnectionFails)
{
    // Listening on port 0 lets the system pick a free port. It is read before close(), since a
    // closed server reports port 0, and afterwards nothing listens there.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    expectFailed(QStringLiteral("http://127.0.0.1:%1/valid").arg(port),
                 QStringLiteral("Connection refused: nothing accepts connections at 127.0.0.1, "
                                "port %1.")
                     .arg(port));
}

TEST_F(NetworkLoadTest, NonHttpAddressesAreRefused)
{
    // Both the file address and the empty one must fail within 1 s, through the same box as a
    // network failure.
    expectFailed(QStringLiteral("file:///etc/passwd"), QStringLiteral("Only http and https"), 1000);
    expectFailed(QString(), QStringLiteral("Only http and https"), 1000);
}

TEST_F(NetworkLoadTest, FailedDownloadPlaysAPlayingLayoutAgain)
{
    ReaderTestUtil::StandbyLayout layout;
    manager->setFallbackLayoutThread(&layout.thread);
    layout.thread.playLayout();

    // Called directly and not through download(), which would return only after the end, when the
    // paused state can no longer be seen.
    manager->loadGraphFromUrl(server->url(QStringLiteral("/missing")), QString());
    // Paused while the download runs...
    EXPECT_TRUE(layout.alg.IsPaused());
    ASSERT_TRUE(
        TestUtil::waitFor([this] { return manager->getPendingDownloadCount() == 0; }, 10000));
    // ...and playing again once it failed.
    EXPECT_FALSE(layout.alg.IsPaused());
    // The manager lives on after this test while layout is a local object, so its pointer is taken
    // back before layout is destroyed.
    manager->setFallbackLayoutThread(nullptr);
}

TEST_F(NetworkLoadTest, DocumentsNeverMakeTheReaderConnect)
{
    const QString base = server->url(QString());
    // Names the server twice, as the external DTD and as an XInclude target, so following either
    // reference would reach it.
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
    // The condition never holds, so this just runs events for 300 ms and gives a connection
    // attempt time to show up in the count.
    TestUtil::waitFor([] { return false; }, 300);
    EXPECT_EQ(server->connectionCount(), 0);
}
