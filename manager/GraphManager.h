#pragma once

#include "manager/LayoutHold.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QIODevice;
class QNetworkReply;

namespace Data {
class Graph;
}
namespace Layout {
class LayoutThread;
}
namespace Model {
class DB;
}
namespace QOSG {
class Notifier;
}

namespace Manager {

// The process-wide keeper of graphs: the active graph (shown in the scene and laid out),
// the graphs known since start-up, and the database object. Loads GraphML from files and
// over HTTP. GUI thread only.
//
// A load that fails (unreadable file, failed download, rejected document, no graph created)
// changes nothing: the active graph stays, no progress window stays up, and a layout that
// was playing before the load paused it plays again. A graph that stops being active is
// deleted once the layout restart has ended the old layout thread and rebuilt the scene for
// the new graph.
class GraphManager : public QObject
{
    Q_OBJECT
public:
    // Limits of one download. A transfer that is silent for transferTimeoutMs, or runs
    // longer than deadlineMs, or whose declared or received size passes maxBytes, fails.
    struct DownloadLimits
    {
        int transferTimeoutMs = 30000;
        int deadlineMs = 120000;
        qint64 maxBytes = qint64(512) << 20;
        int maxRedirects = 5;
    };

    // The instance, created on first call with its database object (which tries to connect)
    // and the stored graph list.
    static GraphManager *getInstance();

    Data::Graph *getActiveGraph() const { return activeGraph; }
    // The known graphs by id: the stored ones and every graph created since.
    QMap<qlonglong, Data::Graph *> getGraphs() const { return graphs; }
    Model::DB *getDB() const { return db.get(); }

    // Pauses the layout and reads the GraphML file; see readGraphML.
    void loadGraph(const QString &fileName);

    // Pauses the layout and starts an HTTP(S) GET of url (the second argument is not used);
    // the reply is read by parseGraphFromNetwork once it finished. Returns at once.
    void loadGraphFromUrl(const QString &url, const QString &unused = QString());

    // A new graph: a database row when the database can be reached (a lost connection is
    // reopened first), otherwise the local graph with id 1 named "simple". When a configured
    // database fails, the graph is local as well and databaseMessage says so. Entered into
    // the known graphs.
    Data::Graph *createGraph(const QString &name);

    // Reads a GraphML document from device (opened read-only when it is not open) and makes
    // it the active graph: shows the "Loading" window with its stage (reading, building,
    // preparing the view, each on a worker thread while events go on) and Cancel, adds and
    // selects the layout "new Layout" and restarts the layout. Cancel at any stage returns
    // null and leaves everything as before the load: the active graph, the known graphs and
    // the database rows (what was built is freed). A document that is not acceptable shows
    // the "Chyba" box and changes nothing; returns null then, and when no graph could be
    // created (no box then). A graph too big for the memory left (estimated from its size,
    // or an allocation failing while reading or building) shows "not enough memory to open
    // this graph: N nodes, M edges" and changes nothing either.
    Data::Graph *readGraphML(QIODevice *device);

    // Makes a graph built elsewhere (read from the database) the active graph, as a
    // successful load does: enters it into the known graphs, restarts the layout and releases
    // the previous graph once nothing holds it. Takes ownership.
    void openGraph(Data::Graph *graph);

    // The known graphs' entry of graph moves from oldId to its current id (after it was
    // stored under a new one).
    void graphIdChanged(Data::Graph *graph, qlonglong oldId);

    // Edges dropped by the last successful read because an end node was missing.
    int getLastSkippedEdgeCount() const { return lastSkippedEdges; }

    // Downloads started and not yet read.
    int getPendingDownloadCount() const { return pendingDownloads; }

    DownloadLimits getDownloadLimits() const { return limits; }
    void setDownloadLimits(const DownloadLimits &value) { limits = value; }

    // Waits until every graph handed to a worker thread to be freed is gone. The end of a
    // run that releases everything calls it before anything else is torn down.
    void waitForReleases();

    // The layout thread used when no application core runs (headless programs and tests);
    // the core's thread always wins. Not owned.
    void setFallbackLayoutThread(Layout::LayoutThread *thread) { fallbackLayoutThread = thread; }

signals:
    // A database failure the user should know of, for the status bar (one per load).
    void databaseMessage(const QString &text);

public slots:
    // Reads a finished download: a transport error, an HTTP status other than 2xx, or a
    // download the limits ended shows the "Chyba" box; otherwise the body goes to
    // readGraphML. Releases the reply and its access manager.
    void parseGraphFromNetwork(QNetworkReply *reply);

private:
    GraphManager();
    ~GraphManager() override;

    QOSG::Notifier *notifier();
    Layout::LayoutThread *currentLayoutThread() const;
    LayoutHold pauseLayout();
    void resumeLayout(const LayoutHold &hold);
    // The "Chyba" box for a document that is not acceptable, with the reason below.
    // Reads the document on a worker thread while events go on, with the progress window
    // up and Cancel offered; cancelled tells whether the user cancelled (read then fails).
    bool readInBackground(QIODevice *device, const std::function<bool(QIODevice *)> &read,
                          bool *cancelled);
    // Shares of the progress bar given to reading and building; preparing the view takes
    // the rest.
    static constexpr int ReadingShare = 30;
    static constexpr int BuildingShare = 35;
    // Runs work on a worker thread while events go on (BackgroundRead); onTick runs on this
    // thread meanwhile. cancel (may be null) is set when the user presses Cancel or the
    // program is closing.
    void runStage(const std::function<void()> &work, std::atomic<bool> *cancel,
                  const std::function<void()> &onTick);
    // Gives the nodes of graph their random start and builds its scene objects on a worker
    // thread, shown as the stage "Preparing the view", and hands them to the scene for the
    // coming restart. False when cancel was set meanwhile; what was made is freed then.
    // buildMs paces the bar. Without an application core nothing happens.
    bool prepareView(Data::Graph *graph, std::atomic<bool> *cancel, qint64 buildMs);
    void showRejection(const QString &reason);
    // The box for a download that failed, naming the address and the cause.
    void showDownloadFailure(const QString &url, const QString &cause);
    // Drops a graph whose building failed or was cancelled (may be null), with the database
    // row made for it, and gives the active graph its entry among the known graphs back.
    // onWorker frees it on a worker thread while events go on.
    void forgetUnbuiltGraph(Data::Graph *graph, bool onWorker = false);
    // The same, freeing on a worker thread.
    void discardUnbuiltGraph(Data::Graph *graph);
    // Runs events until the layout thread has noticed its pause (a running iteration has
    // ended), so that the restart that follows does not wait for it with the window frozen.
    // At once without a running layout; a quitting event loop ends the wait.
    void waitForLayoutPause();
    // Makes graph active, releases the previous one after the layout restart; startsGiven
    // tells the restart that prepareView gave the nodes their start positions.
    void activate(Data::Graph *graph, bool startsGiven = false);
    // Whether the manager, the layout or the scene still holds the graph.
    bool isInUse(const Data::Graph *graph) const;
    // Deletes the graphs that stopped being active once nothing holds them. With the
    // application core, a graph that never built a label is freed on a worker thread: the
    // scene and the layout let go of it already, and what it shares with the shown graph
    // (textures, state sets, buffer objects of its own types) is its own or released through
    // OSG's locked lists; labels share the font's state set with the shown graph and are
    // freed here. Whether a graph built a label is found on the worker too (a walk over all
    // its elements); one that did is handed back and freed here at the next look, which
    // comes within moments while any worker runs.
    void releaseRetiredGraphs();
    // Joins the release workers that are done (wait: all of them) and frees here the graphs
    // they handed back.
    void finishReleases(bool wait);
    // Looks at the release workers again in a moment, and so on until none runs.
    void pollReleases();
    static constexpr int ReleasePollMs = 50;
    static bool hasBuiltLabels(const Data::Graph *graph);

    QMap<qlonglong, Data::Graph *> graphs;
    std::unique_ptr<Model::DB> db;
    Data::Graph *activeGraph = nullptr;

    DownloadLimits limits;
    int pendingDownloads = 0;
    int lastSkippedEdges = 0;
    // Counts layout restarts, so a failed load does not resume a layout it never paused.
    quint64 layoutGeneration = 0;
    // Set while a document is built: the modal progress window runs events, and a download
    // finishing meanwhile waits its turn.
    bool building = false;
    Layout::LayoutThread *fallbackLayoutThread = nullptr;
    // Graphs that stopped being active, waiting until nothing holds them.
    std::vector<Data::Graph *> retiredGraphs;
    // Worker threads freeing graphs, each with its state set once it is done: freed, or
    // handed back to be freed on this thread (it built labels).
    enum class ReleaseState { Running, Freed, HandedBack };
    struct Release
    {
        std::thread thread;
        std::shared_ptr<std::atomic<ReleaseState>> state;
        Data::Graph *graph = nullptr;
    };
    std::vector<Release> releases;
    bool releasePollPending = false;
    // Used only when no application core (and so no notifier of its own) exists.
    std::unique_ptr<QOSG::Notifier> ownNotifier;

    static GraphManager *instance;
};

} // namespace Manager
