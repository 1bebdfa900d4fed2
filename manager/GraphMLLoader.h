#pragma once

#include "manager/GraphBuilder.h"

#include <QString>

#include <atomic>
#include <functional>

class QIODevice;

namespace Data {
class Graph;
}

namespace Manager {

// What one load produced.
struct GraphMLLoadResult
{
    // The document was acceptable GraphML.
    bool accepted = false;
    // Why it was not; empty when it was.
    QString error;
    // "Graph " followed by the graph element's id.
    QString graphName;
    // The filled graph; null when the document was refused or no graph could be created.
    Data::Graph *graph = nullptr;
    // Edges left out because their source or target names no node.
    int skippedEdges = 0;
    // The graph needs more memory than the process can have: refused before building, or
    // an allocation failed while reading or building. error holds the message for the user
    // then, and graph, when set, is the half-built graph the caller must release.
    bool outOfMemory = false;
    // The cancel flag stopped the building: not accepted, and graph, when set, is the
    // half-built graph the caller must release.
    bool cancelled = false;
};

// Loading without windows: reads and checks the whole document first, then has a graph
// created and fills it. The type keys ("GraphMLParser.nodeTypeAttribute",
// "GraphMLParser.edgeTypeAttribute") and type settings come from the configuration store.
// The graph manager adds the progress window, the message box, the active graph and the
// layout restart; the headless command and the tests call this directly.
class GraphMLLoader
{
public:
    using GraphFactory = std::function<Data::Graph *(const QString &graphName)>;
    // Runs the reading of the document from device (read(from) reads from the device given,
    // which may stand for device, and returns whether the document was acceptable) and hands
    // on its result: the graph manager reads on a worker thread this way.
    using ReadRunner =
        std::function<bool(QIODevice *device, const std::function<bool(QIODevice *from)> &read)>;

    // Runs build (the graph's types, nodes and edges, GraphBuilder::buildElements) and
    // returns once it has ended: the graph manager builds on a worker thread this way.
    using BuildRunner = std::function<void(const std::function<void()> &build)>;

    // How the stages of a load run; every member is optional.
    struct Stages
    {
        // Runs once the document was accepted, before the graph is created.
        std::function<void()> onAccepted;
        // The builder's progress, 0 to 100; called on the thread that builds.
        GraphBuilder::ProgressCallback progress;
        ReadRunner runRead;
        BuildRunner runBuild;
        // Set by another thread to stop the building (GraphBuilder::setCancelFlag).
        const std::atomic<bool> *cancel = nullptr;
    };

    // Nothing is created for a refused document, nor for one whose graph clearly would not
    // fit in memory. An allocation failure never escapes: it ends in outOfMemory. The graph is
    // created and finished (its layout, GraphBuilder::finish) on the calling thread.
    static GraphMLLoadResult load(QIODevice *device, const GraphFactory &createGraph,
                                  const Stages &stages);
    static GraphMLLoadResult load(QIODevice *device, const GraphFactory &createGraph,
                                  const std::function<void()> &onAccepted = {},
                                  const GraphBuilder::ProgressCallback &progress = {},
                                  const ReadRunner &runRead = {});

    // A local graph (id 1, both counters 0, no connection) named graphName, owned by the
    // caller: the factory of the headless command and the tests.
    static Data::Graph *createLocalGraph(const QString &graphName);
};

} // namespace Manager
