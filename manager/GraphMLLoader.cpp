/*
 * Turns a GraphML input into a filled graph in stages: read the document, estimate its memory
 * need, create the graph, build its elements, finish it. One result object collects the outcome
 * and is returned early at the first stage that stops the load. Reading and building go through
 * the caller's runners when these are set and otherwise run directly on the calling thread.
 * Cancellation and failed allocations during building leave the partly built graph in the result,
 * so ownership passes to the caller there too.
 */
#include "manager/GraphMLLoader.h"

#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "manager/GraphMLReader.h"
#include "manager/MemoryEstimate.h"

#include <QDebug>

#include <new>
#include <utility>

namespace Manager {

namespace {

// Fills in the refusal and hands the same result back, so a caller can return it in one statement.
// It leaves accepted and graph untouched: a caller that has already set accepted must clear it
// first.
GraphMLLoadResult &outOfMemory(GraphMLLoadResult &result, qint64 nodes, qint64 edges)
{
    result.outOfMemory = true;
    result.error = MemoryEstimate::refusal(nodes, edges);
    qDebug() << "[Manager::GraphMLLoader::load]" << result.error;
    return result;
}

} // namespace

GraphMLLoadResult GraphMLLoader::load(QIODevice *device, const GraphFactory &createGraph,
                                      const std::function<void()> &onAccepted,
                                      const GraphBuilder::ProgressCallback &progress,
                                      const ReadRunner &runRead)
{
    Stages stages;
    stages.onAccepted = onAccepted;
    stages.progress = progress;
    stages.runRead = runRead;
    return load(device, createGraph, stages);
}

GraphMLLoadResult GraphMLLoader::load(QIODevice *device, const GraphFactory &createGraph,
                                      const Stages &stages)
{
    GraphMLLoadResult result;
    App::ConfigStore *config = App::ConfigStore::getInstance();
    GraphMLReader reader(config->getValue(QStringLiteral("GraphMLParser.nodeTypeAttribute")),
                         config->getValue(QStringLiteral("GraphMLParser.edgeTypeAttribute")));
    const auto read = [&reader](QIODevice *from) { return reader.read(from); };
    try {
        if (!(stages.runRead ? stages.runRead(device, read) : read(device))) {
            result.error = reader.getError();
            return result;
        }
    } catch (const std::bad_alloc &) {
        // What was read so far names the size; it goes at once, freeing its memory.
        const GraphMLDocument partial = reader.takeDocument();
        return outOfMemory(result, partial.nodeItemCount, partial.edgeItemCount);
    }
    // The document alone is held from here on; the parser's buffers are gone.
    GraphMLDocument document = reader.takeDocument();
    // Copied now because the build step moves the document away, and the handler for a failed
    // allocation still needs the counts for its message.
    const qint64 nodeItems = document.nodeItemCount;
    const qint64 edgeItems = document.edgeItemCount;
    if (!MemoryEstimate::fits(document.nodes.size(), document.edges.size()))
        return outOfMemory(result, nodeItems, edgeItems);
    result.accepted = true;
    result.graphName = document.graphName;
    try {
        if (stages.onAccepted)
            stages.onAccepted();
        // Without a factory, or when it returns null, the load ends with accepted true, a null
        // graph and no error text.
        result.graph = createGraph ? createGraph(document.graphName) : nullptr;
        if (!result.graph)
            return result;
        GraphBuilder builder(GraphBuilder::TypeSettings::fromConfig(), stages.progress);
        builder.setDataSettings(GraphBuilder::DataSettings::fromConfig());
        builder.setCancelFlag(stages.cancel);
        // Stays -1 if the runner returns without having run build, which then counts as cancelled;
        // 0 means that every edge was built.
        int skipped = -1;
        // An allocation failure on the building thread comes back here (BuildRunner).
        // The document goes on the building thread as well: freeing the strings of a big
        // one takes a while.
        const auto build = [&] {
            const GraphMLDocument built = std::move(document);
            skipped = builder.buildElements(built, result.graph);
        };
        if (stages.runBuild)
            stages.runBuild(build);
        else
            build();
        // The flag is tested as well, so a cancel that arrives after the last element was built
        // still skips finish.
        if (skipped < 0 || (stages.cancel && stages.cancel->load(std::memory_order_relaxed))) {
            result.accepted = false;
            result.cancelled = true;
            qDebug() << "[Manager::GraphMLLoader::load] Building was cancelled.";
            return result;
        }
        builder.finish(result.graph);
        result.skippedEdges = skipped;
    } catch (const std::bad_alloc &) {
        result.accepted = false;
        return outOfMemory(result, nodeItems, edgeItems);
    }
    return result;
}

Data::Graph *GraphMLLoader::createLocalGraph(const QString &graphName)
{
    return new Data::Graph(1, graphName, 0, 0, nullptr);
}

} // namespace Manager
