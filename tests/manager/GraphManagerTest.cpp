/*
 * Loads GraphML and checks what a load leaves behind: the active graph, the map of graphs, the
 * message boxes recorded by QOSG::Notifier and the progress window. Nearly all of it goes through
 * the one shared GraphManager, so a graph loaded by one test is still active in the next, and
 * tests compare with the state they noted just before a load. Refused files end in
 * expectRejected(). Cancelling is done from timers, which can fire only because loadGraph() lets
 * events run while it reads and builds. The memory tests lower the address-space limit of the
 * process, one of them in a forked child.
 */
#include "manager/GraphManager.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/GraphLayout.h"
#include "data/Node.h"
#include "data/Type.h"
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#include "manager/GraphMLLoader.h"
#include "qosg/Notifier.h"
#include "tests/common/TestUtil.h"
#include "tests/manager/ReaderTestUtil.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <osg/observer_ptr>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The same text for each kind of refusal; what differs goes into the box's informative text. It is
// compared as a whole, so a change of the wording shown to the user has to be made here too.
const QString rejectionText = QStringLiteral("Zvoleny subor nie je validny GraphML subor.");

// Base of the manager tests. It resets the settings and the record of message boxes but not the
// manager itself, which is a singleton and keeps its graphs from test to test.
class GraphManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReaderTestUtil::useReaderSettings();
        // A message box left open would wait for a click that never comes and hold up the run. The
        // record still keeps its title, texts and icon for the checks.
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        QOSG::Notifier::resetMessageBoxRecord();
        manager = Manager::GraphManager::getInstance();
        // Tests that set a fallback thread take it from a local object. If such a test ends early
        // at an ASSERT, this line keeps the manager from working with a thread that is gone.
        manager->setFallbackLayoutThread(nullptr);
    }

    // Takes a name below graphml/ and does not require the file to exist: the row for a file that
    // cannot be opened passes a missing one.
    static QString fixturePath(const char *name)
    {
        return TestUtil::dataFile(QStringLiteral("graphml/") + QLatin1String(name));
    }

    bool progressWindowVisible() const
    {
        // The manager's own notifier is the only one in a process without the core; any
        // progress dialog is a top-level widget.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QProgressDialog *>(widget) && widget->isVisible())
                return true;
        }
        return false;
    }

    // Takes the state noted right before the load: the graph that was active, which may be null if
    // nothing has been loaded yet, and the box count. Exactly one more box is allowed, so a
    // refusal reported twice fails as well.
    void expectRejected(Data::Graph *before, int boxesBefore)
    {
        EXPECT_EQ(manager->getActiveGraph(), before);
        EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxesBefore + 1);
        const QOSG::Notifier::MessageBoxRecord box = QOSG::Notifier::lastMessageBox();
        EXPECT_EQ(box.title, QStringLiteral("Chyba"));
        EXPECT_EQ(box.text, rejectionText);
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_FALSE(progressWindowVisible());
    }

    // Points to the singleton, which the fixture does not own and never deletes.
    Manager::GraphManager *manager = nullptr;
};

} // namespace

TEST_F(GraphManagerTest, LoadsAFileAsTheLocalGraph)
{
    manager->loadGraph(fixturePath("basic.graphml"));
    Data::Graph *graph = manager->getActiveGraph();
    ASSERT_NE(graph, nullptr);
    // A local graph has the id 1, which is also its key in getGraphs(). A later load takes over
    // that key, so the map does not grow.
    EXPECT_EQ(graph->getId(), 1);
    EXPECT_EQ(graph->getName(), QStringLiteral("simple"));
    EXPECT_EQ(graph->getNodes()->size(), 3);
    EXPECT_EQ(manager->getGraphs().value(1), graph);
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), 0);
    EXPECT_FALSE(progressWindowVisible());
}

TEST_F(GraphManagerTest, RejectedFilesChangeNothing)
{
    manager->loadGraph(fixturePath("basic.graphml"));
    Data::Graph *before = manager->getActiveGraph();
    ASSERT_NE(before, nullptr);
    // The counter hands out element ids. If it moved, a refused file would have created elements
    // in the graph that is still active.
    const qlonglong counter = before->getEleIdCounter();
    for (const char *name : {"empty.graphml", "root-svg.graphml", "bad-tail.graphml",
                             "internal-entity.graphml", "nested-first-graph.graphml"}) {
        SCOPED_TRACE(name);
        // Read anew in each pass, since each refused file adds a box of its own.
        const int boxes = QOSG::Notifier::messageBoxCount();
        manager->loadGraph(fixturePath(name));
        expectRejected(before, boxes);
    }
    EXPECT_EQ(before->getEleIdCounter(), counter);
    EXPECT_EQ(manager->getGraphs().value(1), before);
}

// The box keeps its title and text and says why below them, for each kind of refusal.
struct RejectionCase
{
    const char *name;
    const char *fixture; // below graphml/; null for the generated document
    // Only the beginning of the text is compared, because the rest can vary, such as the system's
    // own words for a file that cannot be opened.
    const char *reason;
};

void PrintTo(const RejectionCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture it inherits from is already a gtest Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RejectionReason : public GraphManagerTest, public testing::WithParamInterface<RejectionCase>
{};

TEST_P(RejectionReason, IsTheBoxesInformativeText)
{
    const RejectionCase &c = GetParam();
    // May be null when this test is the first in the process; the check is that the load leaves it
    // as it was.
    Data::Graph *before = manager->getActiveGraph();
    const int boxes = QOSG::Notifier::messageBoxCount();
    QTemporaryDir dir;
    QString path =
        c.fixture ? fixturePath(c.fixture) : dir.filePath(QStringLiteral("deep.graphml"));
    // The block closes the file before the load, so its buffered content has reached the disk by
    // then.
    if (!c.fixture) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 5000 elements inside graphml and graph go well past the limit of 4096. None of them is
        // closed, so the depth has to be noticed while reading, before the end of the input would
        // make it a refusal for malformed XML.
        file.write("<graphml><graph id=\"g\">" + QByteArray("<a>").repeated(5000));
    }
    manager->loadGraph(path);
    expectRejected(before, boxes);
    const QString informative = QOSG::Notifier::lastMessageBox().informativeText;
    EXPECT_TRUE(informative.startsWith(QString::fromUtf8(c.reason))) << informative.toStdString();
    EXPECT_TRUE(informative.endsWith(QLatin1Char('.'))) << informative.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RejectionReason,
    testing::Values(
        RejectionCase{"cannotOpen", "no-such-file.graphml", "Cannot open the input: "},
        RejectionCase{"emptyFile", "empty.graphml",
                      "Not well-formed XML at line 1, column 0: Premature end of document"},
        RejectionCase{"notWellFormed", "unclosed.graphml", "Not well-formed XML at line "},
        RejectionCase{"notGraphMLRoot", "root-svg.graphml",
                      "The root element is not named graphml"},
        RejectionCase{"noGraphElement", "no-graph.graphml", "No graph element"},
        RejectionCase{"graphNotBelowTheRoot", "nested-first-graph.graphml",
                      "The first graph element is not a child of the root"},
        RejectionCase{"internalDtd", "internal-entity.graphml", "The document declares entities"},
        RejectionCase{"nestedTooDeep", nullptr, "Elements are nested more than 4096 levels deep"}),
    [](const testing::TestParamInfo<RejectionCase> &param) {
        return std::string(param.param.name);
    });

TEST_F(GraphManagerTest, CancelledFileDialogShowsTheBox)
{
    Data::Graph *before = manager->getActiveGraph();
    const int boxes = QOSG::Notifier::messageBoxCount();
    // A file dialog that is cancelled gives an empty path, and the manager treats that like any
    // file it cannot read.
    manager->loadGraph(QString());
    expectRejected(before, boxes);
    manager->loadGraph(QStringLiteral("no/such/file.graphml"));
    // The first refusal already added a box, so the count to start from is one higher and two
    // boxes are expected in all.
    expectRejected(before, boxes + 1);
}

TEST_F(GraphManagerTest, ReadGraphMLTakesAnyDevice)
{
    QByteArray bytes = ReaderTestUtil::fixture(QStringLiteral("name-joining.graphml"));
    QBuffer buffer(&bytes);
    // The buffer is passed without being opened, so opening it is up to the reader. The graph
    // returned is the active one and stays with the manager; the caller must not delete it.
    Data::Graph *graph = manager->readGraphML(&buffer);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(manager->getActiveGraph(), graph);
    EXPECT_EQ(graph->getNodes()->size(), 3);
}

TEST_F(GraphManagerTest, SkippedEdgesAreCounted)
{
    manager->loadGraph(fixturePath("missing-ends.graphml"));
    ASSERT_NE(manager->getActiveGraph(), nullptr);
    // Edges that cannot be attached are left out and counted, and the file is still accepted with
    // the two that remain.
    EXPECT_EQ(manager->getLastSkippedEdgeCount(), 2);
    EXPECT_EQ(manager->getActiveGraph()->getEdges()->size(), 2);
}

TEST_F(GraphManagerTest, TheGraphThatStopsBeingActiveIsReleased)
{
    manager->loadGraph(fixturePath("basic.graphml"));
    Data::Graph *first = manager->getActiveGraph();
    ASSERT_NE(first, nullptr);
    // An observer_ptr does not add a reference: it turns invalid when the node's last ref_ptr
    // goes. That makes it a probe for the release of the whole graph without keeping any of it
    // alive.
    osg::observer_ptr<Data::Node> oldNode = first->getNodes()->first().get();
    ASSERT_TRUE(oldNode.valid());
    manager->loadGraph(fixturePath("colour-cycle.graphml"));
    ASSERT_NE(manager->getActiveGraph(), nullptr);
    // first is only compared as an address here and not followed, because its graph has been
    // released by now.
    EXPECT_NE(manager->getActiveGraph(), first);
    // Only the graph held the node: it went with its graph.
    EXPECT_FALSE(oldNode.valid());
    EXPECT_EQ(manager->getGraphs().size(), 1);

    // Twenty loads in a row keep one graph alive.
    std::vector<osg::observer_ptr<Data::Node>> seen;
    // Even passes load duplicate-ids and odd ones basic, so each load replaces a graph made from
    // another file. The last pass, 19, leaves basic active.
    for (int i = 0; i < 20; ++i) {
        manager->loadGraph(fixturePath(i % 2 ? "basic.graphml" : "duplicate-ids.graphml"));
        ASSERT_NE(manager->getActiveGraph(), nullptr);
        seen.emplace_back(manager->getActiveGraph()->getNodes()->first().get());
    }
    // Stops one short of the end: 19 of the 20 nodes must be gone, while the last belongs to the
    // active graph.
    for (size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_FALSE(seen[i].valid()) << i;
    EXPECT_TRUE(seen.back().valid());
    EXPECT_EQ(manager->getGraphs().size(), 1);
}

TEST_F(GraphManagerTest, FailedLoadPlaysAPlayingLayoutAgain)
{
    ReaderTestUtil::StandbyLayout layout;
    // There is no application core in this process, so the test hands the manager a layout thread
    // whose state it can watch.
    manager->setFallbackLayoutThread(&layout.thread);

    // The manager has to remember whether the layout was playing before the load. Simply starting
    // it after a failure would pass this half but break the second, where the user had paused it.
    layout.thread.playLayout();
    ASSERT_FALSE(layout.alg.IsPaused());
    manager->loadGraph(fixturePath("root-svg.graphml"));
    EXPECT_FALSE(layout.alg.IsPaused());

    // Paused by the user before: it stays paused.
    layout.thread.pauseLayout();
    manager->loadGraph(fixturePath("root-svg.graphml"));
    EXPECT_TRUE(layout.alg.IsPaused());
    // The thread belongs to a local object, so the manager has to let go of it before the test
    // returns.
    manager->setFallbackLayoutThread(nullptr);
}

TEST_F(GraphManagerTest, LargerGeneratedFileLoads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.graphml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n<graphml><graph id=\"big\" edgedefault=\"directed\">\n");
    const int nodes = 5000;
    for (int i = 0; i < nodes; ++i) {
        file.write("<node id=\"n" + QByteArray::number(i) + "\"><data key=\"type\">t"
                   + QByteArray::number(i % 9) + "</data></node>\n");
    }
    for (int i = 1; i < nodes; ++i) {
        file.write("<edge source=\"n" + QByteArray::number(i) + "\" target=\"n"
                   + QByteArray::number((i * 31) % i) + "\"/>\n");
    }
    file.write("</graph></graphml>\n");
    // Writes out what is still buffered; the manager opens the path by itself and would otherwise
    // see a shorter file.
    file.close();

    manager->loadGraph(path);
    Data::Graph *graph = manager->getActiveGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->getNodes()->size(), nodes);
    // The edge loop starts at 1, so there is one edge less than nodes: 4999.
    EXPECT_EQ(graph->getEdges()->size(), nodes - 1);
    // Two defaults and nine node types; directed edges of the default type need no new one.
    EXPECT_EQ(graph->getTypes()->size(), 11);
    EXPECT_FALSE(progressWindowVisible());
}

namespace {

// Inputs that are no regular file: each is refused with the reader's box at once, instead of
// waiting in open() for a writer or reading for ever.
struct SpecialFileCase
{
    const char *name;
    // The path to load, made inside dir where needed.
    QString (*make)(const QString &dir);
    // Sends the path through loadGraphFromUrl() and, with that, expects the download's message box
    // in place of the reader's.
    bool asUrl;
};

void PrintTo(const SpecialFileCase &c, std::ostream *os)
{
    *os << c.name;
}

// Opening a pipe for reading normally waits until someone opens it for writing, which nobody does
// here. A failed mkfifo gives an empty string, which the test asserts on before loading. The file
// name is repeated in the watchdog and must stay the same there.
QString makeFifo(const QString &dir)
{
    const QString path = dir + QStringLiteral("/graph.graphml");
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// the struct.
const SpecialFileCase specialFileCases[] = {
    {"fifo", makeFifo, false},
    {"devZero", [](const QString &) { return QStringLiteral("/dev/zero"); }, false},
    {"devNull", [](const QString &) { return QStringLiteral("/dev/null"); }, false},
    {"folder", [](const QString &dir) { return dir; }, false},
    {"fifoAsFileUrl",
     [](const QString &dir) { return QUrl::fromLocalFile(makeFifo(dir)).toString(); }, true},
};

class SpecialFileTest : public GraphManagerTest, public testing::WithParamInterface<SpecialFileCase>
{};

TEST_P(SpecialFileTest, IsRefusedWithTheReadersBoxWithoutBlocking)
{
    const SpecialFileCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = c.make(dir.path());
    ASSERT_FALSE(path.isEmpty());
    manager->loadGraph(fixturePath("basic.graphml"));
    Data::Graph *before = manager->getActiveGraph();
    ASSERT_NE(before, nullptr);
    const int boxes = QOSG::Notifier::messageBoxCount();

    // A load stuck on the pipe is released after a while so that the case fails instead of
    // hanging the program.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool released = false;
    const QString fifo = dir.path() + QStringLiteral("/graph.graphml");
    // Waits beside the load, which runs on the test's own thread and could not free itself. It
    // shares finished and released with the test under the mutex.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked before waiting too, so a load that ends before this thread gets
        // here is not missed, and a spurious wake-up does not count as the end.
        if (done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; }))
            return;
        released = true;
        // Opening the write end lets a reader stuck in open() go on, and closing it again gives
        // that reader the end of the file. With O_NONBLOCK this call fails when there is no
        // reader, so the watchdog cannot get stuck on the pipe itself.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    if (c.asUrl)
        manager->loadGraphFromUrl(path);
    else
        manager->loadGraph(path);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex so that the change cannot fall between the watchdog's check and its
        // wait, where the notification would be lost for the full 20 seconds.
        finished = true;
    }
    done.notify_one();
    // Joined before released is read below without the lock, and before the locals that the thread
    // refers to go out of scope.
    watchdog.join();
    EXPECT_FALSE(released) << "the load blocked on " << path.toStdString();
    if (!c.asUrl) {
        expectRejected(before, boxes);
        return;
    }
    // Not an address that can be downloaded: said so by the download's own box.
    EXPECT_EQ(manager->getActiveGraph(), before);
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes + 1);
    const QOSG::Notifier::MessageBoxRecord box = QOSG::Notifier::lastMessageBox();
    EXPECT_EQ(box.title, QStringLiteral("Chyba"));
    EXPECT_EQ(box.text, QStringLiteral("The graph could not be downloaded from %1.").arg(path));
    EXPECT_TRUE(box.informativeText.startsWith(QStringLiteral("Only http and https")));
}

std::string specialCaseName(const testing::TestParamInfo<SpecialFileCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, SpecialFileTest, testing::ValuesIn(specialFileCases),
                         specialCaseName);

} // namespace

namespace {

// A document of nodes only: the cheapest way to name a graph that needs much memory.
QByteArray manyNodes(int count)
{
    QByteArray document =
        "<?xml version=\"1.0\"?>\n<graphml><graph id=\"G\" edgedefault=\"undirected\">\n";
    // A line takes 15 bytes plus the digits of its number, so 20 fits numbers of five digits. This
    // is only a capacity: with longer numbers the array grows by itself.
    document.reserve(document.size() + count * 20 + 32);
    for (int i = 0; i < count; ++i)
        document += "<node id=\"n" + QByteArray::number(i) + "\"/>\n";
    document += "</graph></graphml>\n";
    return document;
}

// Size of the address space in bytes, taken from Linux's /proc, or -1 when the file or the line is
// not there. The caller takes any negative value as a reason to leave the limit alone.
qint64 addressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // Reported with a size of 0: read to the end.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line looks like "VmSize:   123456 kB". Dropping the 7 characters of the label and
        // the extra blanks leaves "123456 kB", whose first field times 1024 is the size in bytes.
        if (line.startsWith("VmSize:"))
            return line.mid(7).simplified().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Limits the address space of this process to what it uses now plus room, while it lives.
class AddressSpaceLimit
{
public:
    // Each step that fails leaves active false and the limit unchanged, so the caller has to ask
    // isActive() and skip its test if the limit is not in force. The use is measured here, so
    // memory taken earlier does not count against room.
    explicit AddressSpaceLimit(qint64 room)
    {
        const qint64 used = addressSpaceInUse();
        if (used < 0 || ::getrlimit(RLIMIT_AS, &old) != 0)
            return;
        // Starts from a copy so that the hard limit stays as it is. Only the soft limit goes down,
        // and a process may raise that again without special rights, which the destructor depends
        // on.
        struct rlimit lowered = old;
        lowered.rlim_cur = static_cast<rlim_t>(used + room);
        // A soft limit above the hard one would be refused by the system, so there is no point in
        // trying.
        if (old.rlim_max != RLIM_INFINITY && lowered.rlim_cur > old.rlim_max)
            return;
        active = ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    // Restores the limit on leaving the scope, also when a skipped or failed check returns early.
    ~AddressSpaceLimit()
    {
        if (active)
            ::setrlimit(RLIMIT_AS, &old);
    }
    bool isActive() const { return active; }

private:
    // Filled by getrlimit() in the constructor and used again only if active is true, so it is not
    // read when that call never succeeded.
    struct rlimit old;
    bool active = false;
};

} // namespace

// Counted before anything is built: the graph is refused with its size, the old one stays.
TEST_F(GraphManagerTest, AGraphClearlyTooBigForTheMemoryLeftIsRefusedUpFront)
{
    manager->loadGraph(fixturePath("basic.graphml"));
    Data::Graph *before = manager->getActiveGraph();
    ASSERT_NE(before, nullptr);
    const int nodes = 400000;
    // Made before the limit is set: the document then belongs to the memory already in use and
    // does not take from the room left for the graph.
    QByteArray document = manyNodes(nodes);
    QBuffer buffer(&document);
    const int boxes = QOSG::Notifier::messageBoxCount();
    Data::Graph *loaded = nullptr;
    {
        // The estimate for 400,000 nodes is about 800 MB.
        AddressSpaceLimit limit(qint64(600) << 20);
        if (!limit.isActive())
            GTEST_SKIP() << "cannot lower the address-space limit";
        // 800 MB for 400,000 nodes is about 2000 bytes a node, while 600 MiB of room allows about
        // 1570. If the estimate per node falls towards that figure, this test needs more nodes or
        // less room.
        loaded = manager->readGraphML(&buffer);
    }
    EXPECT_EQ(loaded, nullptr);
    // The checks stand outside the block, where the old limit is back, so they have memory to work
    // with again.
    EXPECT_EQ(manager->getActiveGraph(), before);
    EXPECT_EQ(manager->getGraphs().value(before->getId()), before);
    EXPECT_EQ(before->getNodes()->size(), 3);
    // Asserted so that the record read next is sure to come from this load.
    ASSERT_EQ(QOSG::Notifier::messageBoxCount(), boxes + 1);
    const QOSG::Notifier::MessageBoxRecord box = QOSG::Notifier::lastMessageBox();
    EXPECT_EQ(box.title, "Not enough memory");
    EXPECT_EQ(box.text, "not enough memory to open this graph: 400000 nodes, 0 edges");
    EXPECT_FALSE(progressWindowVisible());
}

// An allocation that fails while building (the estimate let the graph through) ends in the
// same message, never in an abort. Run in a child process with a lowered limit, over a few
// sizes around what the limit holds: each ends built, refused up front or caught while
// building, and at least one is caught. The address sanitizer ends a process on any failed
// allocation by design, so this cannot run under it.
TEST(GraphMemoryTest, AnAllocationFailureWhileBuildingEndsInTheMessage)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizer allocators end the process on a failed allocation";
#else
    ReaderTestUtil::useReaderSettings();
    // At the 2000 bytes a node assumed above these graphs need from 160 MB to 320 MB, on both
    // sides of the child's room of 250 MiB, about 262 MB. The spread lets some size pass the
    // estimate and still run out while building.
    const std::vector<int> sizes = {80000, 100000, 120000, 140000, 160000};
    // Built by the parent before the fork, so they do not use up the child's limited room.
    std::vector<QByteArray> documents;
    for (int nodes : sizes)
        documents.push_back(manyNodes(nodes));
    // Empties the stdio buffers first; the child would otherwise inherit pending output and could
    // print it a second time.
    fflush(nullptr);
    // The low limit and any crash stay in the child, and the parent learns the outcome from its
    // exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AddressSpaceLimit limit(qint64(250) << 20);
        // Ends the child at once, without exit handlers or gtest's own reporting, which belong to
        // the parent. The code 3 means that the limit could not be set.
        if (!limit.isActive())
            ::_exit(3);
        bool caught = false;
        bool wrong = false;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            QBuffer buffer(&documents[i]);
            // Owns whatever the factory below creates; the loader only gets the plain pointer. A
            // half-built graph is therefore freed at the end of each pass, and the next size
            // starts with that memory available again.
            std::unique_ptr<Data::Graph> graph;
            const Manager::GraphMLLoadResult result =
                Manager::GraphMLLoader::load(&buffer, [&graph](const QString &name) {
                    graph.reset(Manager::GraphMLLoader::createLocalGraph(name));
                    return graph.get();
                });
            // Anything but a memory refusal is of no interest here: the graph fitted.
            if (!result.outOfMemory)
                continue;
            const QString expected =
                QStringLiteral("not enough memory to open this graph: %1 nodes, 0 edges")
                    .arg(sizes[i]);
            // Remembers a bad refusal from any of the sizes: accepted after all, or without the
            // exact message and node count.
            wrong = wrong || result.accepted || result.error != expected;
            // A graph handed out means the failure came while building it.
            caught = caught || result.graph != nullptr;
        }
        ::_exit((caught ? 0 : 8) | (wrong ? 16 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An allocation failure nobody catches ends in abort(), which the parent sees as a death by
    // signal and not as an exit code.
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child died of signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    // Tested before the bits below: 3 contains neither 8 nor 16, so it would pass both checks and
    // count as a success. The other codes are 0 for success, 8 when nothing was caught, 16 for a
    // wrong message and 24 for both.
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "cannot lower the address-space limit";
    EXPECT_EQ(WEXITSTATUS(status) & 16, 0) << "a refusal without the right message";
    EXPECT_EQ(WEXITSTATUS(status) & 8, 0) << "no allocation failed while building";
#endif
}

namespace {

// A document of the given number of nodes and no edges, written to path.
bool writeNodesOnly(const QString &path, int nodes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text(
        "<?xml version=\"1.0\"?>\n<graphml><graph id=\"g\" edgedefault=\"undirected\">\n");
    for (int i = 0; i < nodes; ++i)
        text += "<node id=\"n" + QByteArray::number(i) + "\"/>\n";
    text += "</graph></graphml>\n";
    // A short write counts as a failure. The file is closed when the function returns, so the path
    // can be loaded straight away.
    return file.write(text) == text.size();
}

// Called again on each timer tick, since the window comes and goes during a load. Null means that
// none is on the screen at the moment.
QProgressDialog *visibleProgressDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QProgressDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

TEST_F(GraphManagerTest, CancelWhileReadingLeavesTheActiveGraph)
{
    manager->loadGraph(fixturePath("basic.graphml"));
    Data::Graph *before = manager->getActiveGraph();
    ASSERT_NE(before, nullptr);
    // A copy of the map, so that the comparison after the cancelled load is with the old content
    // and not with the map itself.
    const auto graphsBefore = manager->getGraphs();
    const int boxes = QOSG::Notifier::messageBoxCount();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("many.graphml"));
    // Large enough for reading to last until the window is up and the timer has had its chance to
    // press the button.
    ASSERT_TRUE(writeNodesOnly(path, 200000));

    // The user presses Cancel as soon as the window offers it.
    bool pressed = false;
    QString stage;
    QTimer user;
    // With an interval of 0 the timer fires on each pass of the event loop. It can act during
    // loadGraph() only because that call keeps processing events.
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QProgressDialog *dialog = visibleProgressDialog();
        if (!dialog || pressed)
            return;
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->isVisible()) {
                // Read before the click, which may change the text or close the window.
                stage = dialog->labelText();
                button->click();
                pressed = true;
            }
        }
    });
    user.start();
    manager->loadGraph(path);
    user.stop();

    // If the load had ended before the button appeared, the checks below would say nothing about
    // cancelling.
    EXPECT_TRUE(pressed);
    EXPECT_EQ(stage, QStringLiteral("Reading the file"));
    EXPECT_EQ(manager->getActiveGraph(), before);
    EXPECT_EQ(manager->getGraphs(), graphsBefore);
    // Cancelling is the user's choice and not an error, so no message box may appear.
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes);
    EXPECT_FALSE(progressWindowVisible());
    // Nothing of the cancelled load is left behind: the next load works as ever.
    manager->loadGraph(fixturePath("basic.graphml"));
    ASSERT_NE(manager->getActiveGraph(), nullptr);
    EXPECT_EQ(manager->getActiveGraph()->getNodes()->size(), 3);
}

TEST_F(GraphManagerTest, EventsGoOnWhileAFileIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("some.graphml"));
    ASSERT_TRUE(writeNodesOnly(path, 20000));
    int ticksWhileReading = 0;
    QTimer clock;
    clock.setInterval(0);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (QProgressDialog *dialog = visibleProgressDialog()) {
            // Counts only ticks seen while the window shows this text, so events processed before
            // or after the reading do not help the test to pass.
            if (dialog->labelText() == QStringLiteral("Reading the file"))
                ++ticksWhileReading;
        }
    });
    clock.start();
    manager->loadGraph(path);
    clock.stop();
    // A load that held the thread for the whole reading would leave this at 0, and the window
    // would be frozen for the user.
    EXPECT_GT(ticksWhileReading, 0);
    ASSERT_NE(manager->getActiveGraph(), nullptr);
    EXPECT_EQ(manager->getActiveGraph()->getNodes()->size(), 20000);
    EXPECT_FALSE(progressWindowVisible());
}

TEST_F(GraphManagerTest, FailedBackgroundReadShowsItsMessageAndChangesNothing)
{
    manager->loadGraph(fixturePath("basic.graphml"));
    Data::Graph *before = manager->getActiveGraph();
    ASSERT_NE(before, nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cut.graphml"));
    // Sizeable, so that the reading is well under way, with many nodes seen, when it meets the
    // cut.
    ASSERT_TRUE(writeNodesOnly(path, 20000));
    // Cut off in the middle of the nodes.
    ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2));
    const int boxes = QOSG::Notifier::messageBoxCount();
    manager->loadGraph(path);
    // A failure in the background must reach the user in the same way as an immediate one: the
    // same box, once, the old graph still active and no progress window left behind.
    expectRejected(before, boxes);
}

namespace {

// A stage of a load at which the user presses Cancel, by the progress window's text.
struct CancelStage
{
    const char *name;
    // Compared as a whole with the text in the window. If the program's text changes, Cancel is
    // never pressed and the test fails on pressed.
    const char *label;
};

void PrintTo(const CancelStage &c, std::ostream *os)
{
    *os << c.name;
}

// Without the application core there is no view to prepare: reading and building.
const CancelStage cancelStages[] = {
    {"reading", "Reading the file"},
    {"building", "Building the graph"},
};

class CancelAtStage : public GraphManagerTest, public testing::WithParamInterface<CancelStage>
{};

// Presses the progress window's Cancel as soon as it shows the given text.
class CancellingUser
{
public:
    // Starts at once, so it is created just before the load and kept until the load has returned.
    // The label is captured by value because the argument may be a temporary.
    explicit CancellingUser(const QString &label)
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, label] {
            QProgressDialog *dialog = visibleProgressDialog();
            // Lets earlier stages pass: for "Building the graph" the window is seen many times
            // with the reading text before the click. After one press nothing more is clicked.
            if (!dialog || pressed || dialog->labelText() != label)
                return;
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->isVisible()) {
                    button->click();
                    pressed = true;
                }
            }
        });
        timer.start();
    }

    // Tells whether the stage was seen and cancelled; the test copies it before the object goes
    // away.
    bool pressed = false;

private:
    // A member, so the connection whose handler uses this object ends together with it.
    QTimer timer;
};

} // namespace

TEST_P(CancelAtStage, LeavesTheActiveGraphAndFreesWhatWasBuilt)
{
    manager->loadGraph(fixturePath("basic.graphml"));
    Data::Graph *before = manager->getActiveGraph();
    ASSERT_NE(before, nullptr);
    const auto graphsBefore = manager->getGraphs();
    const int boxes = QOSG::Notifier::messageBoxCount();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("many.graphml"));
    ASSERT_TRUE(writeNodesOnly(path, 200000));

    // Kept outside the block, which ends the simulated user before the second load further down.
    bool pressed = false;
    {
        CancellingUser user(QLatin1String(GetParam().label));
        manager->loadGraph(path);
        pressed = user.pressed;
    }
    EXPECT_TRUE(pressed);
    EXPECT_EQ(manager->getActiveGraph(), before);
    EXPECT_EQ(manager->getGraphs(), graphsBefore);
    EXPECT_EQ(manager->getGraphs().value(before->getId()), before);
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes);
    EXPECT_FALSE(progressWindowVisible());
    // The next load works as ever.
    manager->loadGraph(fixturePath("basic.graphml"));
    ASSERT_NE(manager->getActiveGraph(), nullptr);
    // The new load replaced the graph that the cancelled one had left in place, so replacing still
    // works after a cancel.
    EXPECT_NE(manager->getActiveGraph(), before);
    EXPECT_EQ(manager->getActiveGraph()->getNodes()->size(), 3);
}

std::string cancelStageName(const testing::TestParamInfo<CancelStage> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Stages, CancelAtStage, testing::ValuesIn(cancelStages), cancelStageName);

TEST_F(GraphManagerTest, ACancelledBuildPlaysAPlayingLayoutAgain)
{
    ReaderTestUtil::StandbyLayout standby;
    manager->setFallbackLayoutThread(&standby.thread);
    // Playing before the load, so the manager has something to bring back. By the building stage
    // the reading is already over, which makes this a later way out than the refused file tested
    // above.
    standby.thread.playLayout();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("many.graphml"));
    ASSERT_TRUE(writeNodesOnly(path, 200000));
    bool pressed = false;
    {
        CancellingUser user(QStringLiteral("Building the graph"));
        manager->loadGraph(path);
        pressed = user.pressed;
    }
    // Detached before the local thread object goes out of scope, and before any check.
    manager->setFallbackLayoutThread(nullptr);
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(standby.alg.IsPaused());
}

// Building on a worker thread makes the same graph as building where the document was read.
TEST_F(GraphManagerTest, ABackgroundLoadBuildsTheSameGraphAsADirectOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("mixed.graphml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n<graphml><key id=\"type\" for=\"all\" "
               "attr.name=\"type\"/><key id=\"w\" for=\"edge\" attr.name=\"weight\"/>"
               "<graph id=\"mixed\" edgedefault=\"undirected\">\n");
    const int nodes = 12000;
    for (int i = 0; i < nodes; ++i) {
        file.write("<node id=\"n" + QByteArray::number(i) + "\"><data key=\"type\">t"
                   + QByteArray::number(i % 7) + "</data></node>\n");
    }
    for (int i = 1; i < nodes; ++i) {
        // Every third edge is directed: 3, 6, 9 and so on, 3999 of the 11999. The mix, with the
        // weights from 0 to 4, makes the comparison below cover direction, edge types and data.
        file.write("<edge source=\"n" + QByteArray::number(i) + "\" target=\"n"
                   + QByteArray::number((i * 37) % i) + "\"" + (i % 3 ? "" : " directed=\"true\"")
                   + "><data key=\"w\">" + QByteArray::number(i % 5) + "</data></edge>\n");
    }
    // No node has the id missing, so this edge is left out, and both ways of loading have to
    // report exactly one skipped edge.
    file.write("<edge source=\"n1\" target=\"missing\"/></graph></graphml>\n");
    file.close();

    manager->loadGraph(path);
    Data::Graph *background = manager->getActiveGraph();
    ASSERT_NE(background, nullptr);
    QFile again(path);
    std::unique_ptr<Data::Graph> direct;
    // Reads the same file on this thread through a factory like the one in the memory test; the
    // graph belongs to direct and never becomes the manager's active one.
    const Manager::GraphMLLoadResult result =
        Manager::GraphMLLoader::load(&again, [&direct](const QString &name) {
            direct.reset(Manager::GraphMLLoader::createLocalGraph(name));
            return direct.get();
        });
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(manager->getLastSkippedEdgeCount(), result.skippedEdges);
    EXPECT_EQ(result.skippedEdges, 1);
    // Equal sizes, together with finding each key of the direct graph in the other one below, mean
    // that both have the same set of ids.
    ASSERT_EQ(background->getNodes()->size(), direct->getNodes()->size());
    ASSERT_EQ(background->getEdges()->size(), direct->getEdges()->size());
    EXPECT_EQ(background->getTypes()->size(), direct->getTypes()->size());
    // Both builds must hand out ids in the same way, since the loops below use the id to find an
    // element's counterpart.
    EXPECT_EQ(background->getEleIdCounter(), direct->getEleIdCounter());
    for (auto it = direct->getNodes()->cbegin(); it != direct->getNodes()->cend(); ++it) {
        // A missing key gives an empty pointer, caught by the next line. The plain pointer stays
        // valid because the graph holds its own reference to the node.
        const Data::Node *other = background->getNodes()->value(it.key()).get();
        ASSERT_NE(other, nullptr) << it.key();
        EXPECT_EQ(other->getName(), it.value()->getName());
        EXPECT_EQ(other->getType()->getName(), it.value()->getType()->getName());
    }
    for (auto it = direct->getEdges()->cbegin(); it != direct->getEdges()->cend(); ++it) {
        const Data::Edge *other = background->getEdges()->value(it.key()).get();
        ASSERT_NE(other, nullptr) << it.key();
        // Compared by id, as the two graphs have node objects of their own and the pointers always
        // differ.
        EXPECT_EQ(other->getSrcNode()->getId(), it.value()->getSrcNode()->getId());
        EXPECT_EQ(other->getDstNode()->getId(), it.value()->getDstNode()->getId());
        EXPECT_EQ(other->isOriented(), it.value()->isOriented());
        EXPECT_EQ(other->getType()->getName(), it.value()->getType()->getName());
        // Compares how many data entries the edges carry, not their values.
        EXPECT_EQ(other->getData().size(), it.value()->getData().size());
    }
    // Asked only of the graph that came through the manager, which must have a layout selected
    // once it is active.
    ASSERT_NE(background->getSelectedLayout(), nullptr);
    EXPECT_EQ(background->getSelectedLayout()->getName(), QStringLiteral("new Layout"));
}
