#include "manager/GraphManager.h"

#include "app/Runtime.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#include "manager/BackgroundRead.h"
#include "manager/CancellableDevice.h"
#include "manager/DownloadFailure.h"
#include "manager/DownloadGuard.h"
#include "manager/GraphMLLoader.h"
#include "manager/MemoryEstimate.h"
#include "manager/RegularFile.h"
#include "model/DB.h"
#include "model/GraphDAO.h"
#include "model/GraphStoreDAO.h"
#include "qosg/Notifier.h"
#include "viewer/GraphScene.h"

#include <QBuffer>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProgressDialog>
#include <QSqlDatabase>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>
#include <utility>

namespace Manager {

GraphManager *GraphManager::instance = nullptr;

namespace {

// The application core when one runs. Headless programs and tests have none; asking then
// only costs the core's "Internal error." debug line.
App::Runtime *runtime()
{
    return App::Runtime::getInstance();
}

} // namespace

GraphManager *GraphManager::getInstance()
{
    if (!instance) {
        // The constructor sets the instance pointer first; the object lives for the rest of
        // the process.
        new GraphManager();
    }
    return instance;
}

GraphManager::GraphManager()
    : QObject(nullptr)
{
    // First of all, so that anything asking for the manager while it is constructed gets
    // this object.
    instance = this;
    db = std::make_unique<Model::DB>();
    // Without a connection the list is simply empty; the error flag adds nothing to that.
    bool error = false;
    graphs = Model::GraphDAO::getGraphs(db->getConnection(), &error);
}

GraphManager::~GraphManager() = default;

QOSG::Notifier *GraphManager::notifier()
{
    App::Runtime *core = runtime();
    if (core && core->notifier)
        return core->notifier;
    if (!ownNotifier)
        ownNotifier = std::make_unique<QOSG::Notifier>();
    return ownNotifier.get();
}

Layout::LayoutThread *GraphManager::currentLayoutThread() const
{
    App::Runtime *core = runtime();
    return core ? core->layoutThread : fallbackLayoutThread;
}

LayoutHold GraphManager::pauseLayout()
{
    return LayoutHold::pause(currentLayoutThread(), layoutGeneration);
}

void GraphManager::resumeLayout(const LayoutHold &hold)
{
    hold.resume(currentLayoutThread(), layoutGeneration);
}

void GraphManager::showRejection(const QString &reason)
{
    notifier()->showMessageBox(tr("Chyba"), tr("Zvoleny subor nie je validny GraphML subor."), true,
                               DownloadFailure::sentence(reason));
}

void GraphManager::showDownloadFailure(const QString &url, const QString &cause)
{
    notifier()->showMessageBox(
        tr("Chyba"), tr("The graph could not be downloaded from %1.").arg(url), true, cause);
}

void GraphManager::loadGraph(const QString &fileName)
{
    const LayoutHold hold = pauseLayout();
    QFile file(fileName);
    if (!readGraphML(&file))
        resumeLayout(hold);
}

void GraphManager::loadGraphFromUrl(const QString &url, const QString &unused)
{
    Q_UNUSED(unused);
    const LayoutHold hold = pauseLayout();
    const QUrl address(url);
    const QString scheme = address.scheme();
    if (!address.isValid() || address.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qDebug() << "[Manager::GraphManager::loadGraphFromUrl] Not an HTTP address:" << url;
        showDownloadFailure(url, tr("Only http and https addresses can be downloaded; check "
                                    "GraphMLParser.serverUrl in Edit > Options."));
        resumeLayout(hold);
        return;
    }

    // One access manager per download, as a child of the manager until the reply is read.
    auto *access = new QNetworkAccessManager(this);
    access->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    access->setTransferTimeout(limits.transferTimeoutMs);
    connect(access, &QNetworkAccessManager::finished, this, &GraphManager::parseGraphFromNetwork);

    QNetworkRequest request(address);
    request.setMaximumRedirectsAllowed(limits.maxRedirects);
    request.setTransferTimeout(limits.transferTimeoutMs);
    QNetworkReply *reply = access->get(request);
    ++pendingDownloads;
    // Owned by the reply (its Qt parent).
    new DownloadGuard(reply, limits.maxBytes, limits.deadlineMs, hold);
}

void GraphManager::parseGraphFromNetwork(QNetworkReply *reply)
{
    if (!reply)
        return;
    DownloadGuard *guard = DownloadGuard::of(reply);
    if (guard)
        guard->finish();
    if (building) {
        // A download finished while the progress window of another load runs events: read
        // it once that load is done.
        QPointer<QNetworkReply> later(reply);
        QTimer::singleShot(10, this, [this, later] {
            if (later)
                parseGraphFromNetwork(later);
        });
        return;
    }
    if (pendingDownloads > 0)
        --pendingDownloads;

    QString failure = DownloadFailure::describe(reply, guard ? guard->getFailure() : QString(),
                                                limits.transferTimeoutMs, limits.maxRedirects);
    QByteArray body;
    if (guard) {
        body = guard->getBody();
    } else if (failure.isEmpty()) {
        // A reply of another access manager: read what it holds, within the same cap.
        if (reply->bytesAvailable() > limits.maxBytes)
            failure = tr("The download is larger than the limit of %1 bytes.").arg(limits.maxBytes);
        else
            body = reply->readAll();
    }
    const LayoutHold hold = guard ? guard->getHold() : LayoutHold();
    const QString url = reply->request().url().toString();

    // Release the reply and, for downloads started here, its access manager.
    QNetworkAccessManager *access = reply->manager();
    reply->deleteLater();
    if (access && access->parent() == this)
        access->deleteLater();

    if (!failure.isEmpty()) {
        qDebug() << "[Manager::GraphManager::parseGraphFromNetwork] Download failed:" << failure;
        showDownloadFailure(url, failure);
        resumeLayout(hold);
        return;
    }
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    if (!readGraphML(&buffer))
        resumeLayout(hold);
}

Data::Graph *GraphManager::createGraph(const QString &name)
{
    Data::Graph *graph = nullptr;
    // A connection lost since the last operation is tried once more, within the connect
    // time-out; the graph never waits longer than that and one statement's bound for it.
    if (db->reconnectIfLost()) {
        graph = Model::GraphDAO::addGraph(name, db->getConnection());
        if (!graph) {
            emit databaseMessage(tr("The database did not answer: the graph is kept locally, "
                                    "without database rows."));
        }
    } else if (db->isConfigured()) {
        emit databaseMessage(
            tr("No connection to the database: the graph is kept locally, without database rows."));
    }
    if (!graph) {
        // Never destroyed while it is known; released once it stopped being active.
        graph = new Data::Graph(1, QStringLiteral("simple"), 0, 0, nullptr);
    }
    graphs.insert(graph->getId(), graph);
    return graph;
}

Data::Graph *GraphManager::readGraphML(QIODevice *device)
{
    if (building) {
        qDebug() << "[Manager::GraphManager::readGraphML] Another graph is being loaded.";
        return nullptr;
    }
    QOSG::Notifier *progress = notifier();
    building = true;
    // Reading, building and preparing the view run on worker threads, with the progress
    // window up and Cancel offered, while the windows keep drawing. Nothing the user sees
    // changes before the prepared graph is activated.
    bool readCancelled = false;
    std::atomic<bool> cancel{false};
    std::atomic<int> built{0};
    GraphMLLoader::Stages stages;
    stages.onAccepted = [progress] {
        if (!progress->getProgressDialog() || !progress->getProgressDialog()->isVisible())
            progress->showProgressBar();
        progress->setProgressLabel(tr("Building the graph"));
        progress->setProgressCancellable(true);
        progress->setProgress(ReadingShare);
    };
    stages.progress = [&built](int value) { built.store(value, std::memory_order_relaxed); };
    stages.runRead = [this, &readCancelled](QIODevice *input,
                                            const std::function<bool(QIODevice *)> &read) {
        return readInBackground(input, read, &readCancelled);
    };
    QElapsedTimer buildClock;
    stages.runBuild = [&](const std::function<void()> &build) {
        buildClock.start();
        runStage(build, &cancel, [progress, &built] {
            progress->setProgress(ReadingShare
                                  + built.load(std::memory_order_relaxed) * BuildingShare / 100);
        });
        // Cancel pressed while the window showed this stage cancels it, also when the work
        // ended before the next look at the button.
        if (progress->isProgressCanceled())
            cancel.store(true, std::memory_order_relaxed);
    };
    stages.cancel = &cancel;
    const GraphMLLoadResult result = GraphMLLoader::load(
        device, [this](const QString &name) { return createGraph(name); }, stages);
    if (result.outOfMemory) {
        forgetUnbuiltGraph(result.graph);
        building = false;
        progress->hideProgressBar();
        progress->showMessageBox(tr("Not enough memory"), result.error, true);
        return nullptr;
    }
    if (result.cancelled) {
        progress->hideProgressBar();
        discardUnbuiltGraph(result.graph);
        building = false;
        return nullptr;
    }
    if (!result.accepted) {
        building = false;
        progress->hideProgressBar();
        // A cancelled load says nothing: the user asked for it.
        if (readCancelled) {
            qDebug() << "[Manager::GraphManager::readGraphML] Loading was cancelled.";
            return nullptr;
        }
        showRejection(result.error);
        return nullptr;
    }
    Data::Graph *graph = result.graph;
    if (!graph) {
        building = false;
        progress->hideProgressBar();
        return nullptr;
    }
    // The random starts come from the same generator as the layout's own draws: the old
    // layout must have stopped iterating before they are drawn.
    waitForLayoutPause();
    bool prepared = false;
    try {
        prepared = prepareView(graph, &cancel, buildClock.isValid() ? buildClock.elapsed() : 0);
    } catch (const std::bad_alloc &) {
        // The scene objects did not fit: the same message as a graph that did not.
        const QString text =
            MemoryEstimate::refusal(graph->getNodes()->size(), graph->getEdges()->size());
        qDebug() << "[Manager::GraphManager::readGraphML]" << text;
        progress->hideProgressBar();
        discardUnbuiltGraph(graph);
        building = false;
        progress->showMessageBox(tr("Not enough memory"), text, true);
        return nullptr;
    }
    if (!prepared) {
        qDebug() << "[Manager::GraphManager::readGraphML] Loading was cancelled.";
        progress->hideProgressBar();
        discardUnbuiltGraph(graph);
        building = false;
        return nullptr;
    }
    waitForLayoutPause();
    building = false;
    lastSkippedEdges = result.skippedEdges;
    // prepareView gave the starts wherever there is a scene to prepare.
    App::Runtime *core = runtime();
    activate(graph, core && core->scene);
    return graph;
}

void GraphManager::runStage(const std::function<void()> &work, std::atomic<bool> *cancel,
                            const std::function<void()> &onTick)
{
    QOSG::Notifier *progress = notifier();
    BackgroundRead::run(
        [&work] {
            work();
            return true;
        },
        [&] {
            if (cancel && progress->isProgressCanceled())
                cancel->store(true, std::memory_order_relaxed);
            if (onTick)
                onTick();
        },
        [cancel] {
            if (cancel)
                cancel->store(true, std::memory_order_relaxed);
        });
}

bool GraphManager::prepareView(Data::Graph *graph, std::atomic<bool> *cancel, qint64 buildMs)
{
    App::Runtime *core = runtime();
    if (!core || !core->scene)
        return !cancel->load(std::memory_order_relaxed);
    QOSG::Notifier *progress = notifier();
    progress->setProgressLabel(tr("Preparing the view"));
    const int start = ReadingShare + BuildingShare;
    progress->setProgress(start);
    Vwr::GraphScene *scene = core->scene;
    scene->beginPreparation();
    std::unique_ptr<Vwr::GraphScene::Prepared> prepared;
    // No count of its own: the bar approaches its end at the pace building had (preparing
    // takes about as long), never reaching it before the work is done.
    const double expectedMs = double(std::max<qint64>(buildMs, 50));
    QElapsedTimer clock;
    clock.start();
    // The starts are drawn here, off the GUI thread, before anyone else sees the nodes:
    // the scene objects are made at the positions the layout starts from. A million
    // nodes take a few hundred milliseconds.
    runStage(
        [&] {
            Layout::FRAlgorithm::GiveStartPositions(graph);
            prepared = scene->prepare(graph);
        },
        cancel,
        [&] {
            const double share = 1.0 - std::exp(-double(clock.elapsed()) / expectedMs);
            progress->setProgress(start + int((99 - start) * share));
        });
    if (progress->isProgressCanceled())
        cancel->store(true, std::memory_order_relaxed);
    if (cancel->load(std::memory_order_relaxed)) {
        // What was made holds the graph's nodes and edges: freed on a worker as well.
        runStage([&] { prepared.reset(); }, nullptr, {});
        return false;
    }
    scene->adopt(std::move(prepared));
    return true;
}

void GraphManager::openGraph(Data::Graph *graph)
{
    if (!graph)
        return;
    pauseLayout();
    waitForLayoutPause();
    graphs.insert(graph->getId(), graph);
    activate(graph);
}

void GraphManager::graphIdChanged(Data::Graph *graph, qlonglong oldId)
{
    auto entry = graphs.find(oldId);
    if (entry != graphs.end() && entry.value() == graph)
        graphs.erase(entry);
    graphs.insert(graph->getId(), graph);
}

void GraphManager::forgetUnbuiltGraph(Data::Graph *graph, bool onWorker)
{
    if (graph) {
        auto entry = graphs.find(graph->getId());
        if (entry != graphs.end() && entry.value() == graph)
            graphs.erase(entry);
        // The row made for it (with its layout, by cascade): a load that did not happen
        // leaves the database as it was.
        if (graph->isInDB() && graph->getConn() && graph->getConn()->isOpen())
            Model::GraphStoreDAO::removeGraph(graph->getId(), graph->getConn());
        // Nothing else has seen it: neither the layout nor the scene, so no drawable of it
        // was ever drawn and any thread may free it.
        if (onWorker)
            runStage([graph] { delete graph; }, nullptr, {});
        else
            delete graph;
    }
    // Without a database the new graph took the id of the active one in the known graphs.
    if (activeGraph && !graphs.contains(activeGraph->getId()))
        graphs.insert(activeGraph->getId(), activeGraph);
}

void GraphManager::discardUnbuiltGraph(Data::Graph *graph)
{
    forgetUnbuiltGraph(graph, true);
}

bool GraphManager::readInBackground(QIODevice *device, const std::function<bool(QIODevice *)> &read,
                                    bool *cancelled)
{
    // Opened here as the reader would open it; a device that cannot be opened goes to the
    // reader itself, which refuses it at once and says why.
    auto *file = qobject_cast<QFile *>(device);
    QString refusal;
    bool open = device && device->isOpen();
    if (!open && file)
        open = RegularFile::openForReading(file, &refusal);
    else if (!open && device)
        open = device->open(QIODevice::ReadOnly);
    CancellableDevice view(device);
    if (!open || !view.openView())
        return read(device);

    QOSG::Notifier *progress = notifier();
    progress->showProgressBar();
    progress->setProgressLabel(tr("Reading the file"));
    progress->setProgressCancellable(true);
    const bool ok = BackgroundRead::run(
        [&read, &view] { return read(&view); },
        [progress, &view] {
            if (progress->isProgressCanceled())
                view.cancel();
            const qint64 total = view.getTotalBytes();
            if (total > 0)
                progress->setProgress(int(ReadingShare * view.getBytesRead() / total));
        },
        [&view] { view.cancel(); });
    *cancelled = view.isCancelled();
    return ok && !*cancelled;
}

void GraphManager::waitForLayoutPause()
{
    App::Runtime *core = runtime();
    Layout::LayoutThread *thread = core ? core->layoutThread : nullptr;
    if (!thread || !thread->isRunning() || !thread->isLayoutRunning())
        return;
    // An iteration of a big graph takes a while to end after the pause was asked for; the
    // restart would wait for it with the window frozen.
    thread->pauseLayout();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, thread] {
        if (!thread->isLayoutRunning())
            loop.quit();
    });
    poll.start();
    if (thread->isLayoutRunning())
        loop.exec();
}

void GraphManager::activate(Data::Graph *graph, bool startsGiven)
{
    Data::Graph *previous = activeGraph;
    if (previous) {
        // Without a database every new graph has id 1 and already replaced the old entry.
        auto entry = graphs.find(previous->getId());
        if (entry != graphs.end() && entry.value() == previous)
            graphs.erase(entry);
    }
    activeGraph = graph;
    notifier()->hideProgressBar();
    ++layoutGeneration;
    if (App::Runtime *core = runtime())
        core->restartLayout(startsGiven);
    // The restart ended the layout thread that read the old graph and rebuilt the scene for
    // the new one. A graph is deleted only once neither the layout nor the scene holds it
    // (otherwise at a later load).
    if (previous && previous != graph)
        retiredGraphs.push_back(previous);
    releaseRetiredGraphs();
}

bool GraphManager::isInUse(const Data::Graph *graph) const
{
    if (graph == activeGraph)
        return true;
    for (Data::Graph *known : graphs) {
        if (known == graph)
            return true;
    }
    App::Runtime *core = runtime();
    if (!core) {
        const Layout::FRAlgorithm *alg =
            fallbackLayoutThread ? fallbackLayoutThread->getAlgorithm() : nullptr;
        return alg && alg->GetGraph() == graph;
    }
    return (core->alg && core->alg->GetGraph() == graph)
           || (core->scene && core->scene->getGraph() == graph);
}

void GraphManager::releaseRetiredGraphs()
{
    finishReleases(false);

    std::vector<Data::Graph *> kept;
    for (Data::Graph *graph : retiredGraphs) {
        if (isInUse(graph)) {
            kept.push_back(graph);
            continue;
        }
        if (!runtime()) {
            delete graph;
            continue;
        }
        auto state = std::make_shared<std::atomic<ReleaseState>>(ReleaseState::Running);
        try {
            releases.push_back({std::thread([graph, state] {
                                    if (hasBuiltLabels(graph)) {
                                        state->store(ReleaseState::HandedBack,
                                                     std::memory_order_release);
                                        return;
                                    }
                                    delete graph;
                                    state->store(ReleaseState::Freed, std::memory_order_release);
                                }),
                                state, graph});
        } catch (const std::system_error &) {
            // No thread to be had: freed here.
            delete graph;
        }
    }
    retiredGraphs = std::move(kept);
    pollReleases();
}

void GraphManager::pollReleases()
{
    // A graph handed back is freed at the next look; while workers run, that look comes
    // soon rather than at the next load.
    if (releases.empty() || releasePollPending)
        return;
    releasePollPending = true;
    QTimer::singleShot(ReleasePollMs, this, [this] {
        releasePollPending = false;
        finishReleases(false);
        pollReleases();
    });
}

void GraphManager::finishReleases(bool wait)
{
    std::vector<Release> running;
    for (Release &release : releases) {
        if (!wait && release.state->load(std::memory_order_acquire) == ReleaseState::Running) {
            running.push_back(std::move(release));
            continue;
        }
        // A worker that is done ends at once.
        release.thread.join();
        if (release.state->load(std::memory_order_acquire) == ReleaseState::HandedBack)
            delete release.graph;
    }
    releases = std::move(running);
}

bool GraphManager::hasBuiltLabels(const Data::Graph *graph)
{
    for (const Data::Graph::NodeMap *index : {graph->getNodes(), graph->getMetaNodes()}) {
        for (auto it = index->cbegin(); it != index->cend(); ++it) {
            if (it.value()->getLabelPointer())
                return true;
        }
    }
    for (const Data::Graph::EdgeMap *index : {graph->getEdges(), graph->getMetaEdges()}) {
        for (auto it = index->cbegin(); it != index->cend(); ++it) {
            if (it.value()->getLabelPointer())
                return true;
        }
    }
    return false;
}

void GraphManager::waitForReleases()
{
    finishReleases(true);
}

} // namespace Manager
