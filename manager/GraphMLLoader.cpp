#include "manager/GraphMLLoader.h"

#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "manager/GraphMLReader.h"

namespace Manager {

GraphMLLoadResult GraphMLLoader::load(QIODevice *device, const GraphFactory &createGraph,
                                      const std::function<void()> &onAccepted,
                                      const GraphBuilder::ProgressCallback &progress)
{
    GraphMLLoadResult result;
    App::ConfigStore *config = App::ConfigStore::getInstance();
    GraphMLReader reader(config->getValue(QStringLiteral("GraphMLParser.nodeTypeAttribute")),
                         config->getValue(QStringLiteral("GraphMLParser.edgeTypeAttribute")));
    if (!reader.read(device)) {
        result.error = reader.getError();
        return result;
    }
    result.accepted = true;
    // The document alone is held from here on; the parser's buffers are gone.
    const GraphMLDocument document = reader.takeDocument();
    result.graphName = document.graphName;
    if (onAccepted)
        onAccepted();
    result.graph = createGraph ? createGraph(document.graphName) : nullptr;
    if (!result.graph)
        return result;
    GraphBuilder builder(GraphBuilder::TypeSettings::fromConfig(), progress);
    builder.setDataSettings(GraphBuilder::DataSettings::fromConfig());
    result.skippedEdges = builder.build(document, result.graph);
    return result;
}

Data::Graph *GraphMLLoader::createLocalGraph(const QString &graphName)
{
    return new Data::Graph(1, graphName, 0, 0, nullptr);
}

} // namespace Manager
