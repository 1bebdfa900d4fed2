#include "manager/GraphMLLoader.h"

#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "manager/GraphMLReader.h"
#include "manager/MemoryEstimate.h"

#include <QDebug>

#include <new>

namespace Manager {

namespace {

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
    GraphMLLoadResult result;
    App::ConfigStore *config = App::ConfigStore::getInstance();
    GraphMLReader reader(config->getValue(QStringLiteral("GraphMLParser.nodeTypeAttribute")),
                         config->getValue(QStringLiteral("GraphMLParser.edgeTypeAttribute")));
    const auto read = [&reader](QIODevice *from) { return reader.read(from); };
    try {
        if (!(runRead ? runRead(device, read) : read(device))) {
            result.error = reader.getError();
            return result;
        }
    } catch (const std::bad_alloc &) {
        // What was read so far names the size; it goes at once, freeing its memory.
        const GraphMLDocument partial = reader.takeDocument();
        return outOfMemory(result, partial.nodeItemCount, partial.edgeItemCount);
    }
    // The document alone is held from here on; the parser's buffers are gone.
    const GraphMLDocument document = reader.takeDocument();
    if (!MemoryEstimate::fits(document.nodes.size(), document.edges.size()))
        return outOfMemory(result, document.nodeItemCount, document.edgeItemCount);
    result.accepted = true;
    result.graphName = document.graphName;
    try {
        if (onAccepted)
            onAccepted();
        result.graph = createGraph ? createGraph(document.graphName) : nullptr;
        if (!result.graph)
            return result;
        GraphBuilder builder(GraphBuilder::TypeSettings::fromConfig(), progress);
        builder.setDataSettings(GraphBuilder::DataSettings::fromConfig());
        result.skippedEdges = builder.build(document, result.graph);
    } catch (const std::bad_alloc &) {
        result.accepted = false;
        return outOfMemory(result, document.nodeItemCount, document.edgeItemCount);
    }
    return result;
}

Data::Graph *GraphMLLoader::createLocalGraph(const QString &graphName)
{
    return new Data::Graph(1, graphName, 0, 0, nullptr);
}

} // namespace Manager
