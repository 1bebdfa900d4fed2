#pragma once

#include "manager/GraphMLDocument.h"

#include <QString>
#include <functional>

namespace Data {
class Graph;
class Type;
} // namespace Data

namespace Manager {

// Builds the types, nodes, edges and the layout "new Layout" of a read GraphML document into
// a new, empty graph. Windowless: progress goes to a callback. The graph hands out ids in
// creation order: the default edge type "edge", the default node type "node", then per node
// its new types and the node, then per edge its new types and the edge.
class GraphBuilder
{
public:
    // Appearance settings given to the types the builder creates.
    struct TypeSettings
    {
        QString scale;
        QString nodeTexture;
        QString edgeTexture;
        QString orientedEdgeTexture;

        // From the configuration store: "Viewer.Textures.DefaultNodeScale",
        // "Viewer.Textures.Node", "Viewer.Textures.Edge", and for directed edge types the
        // first frame of the oriented-edge animation ("Viewer.Textures.OrientedEdgePrefix"
        // + "0" + "Viewer.Textures.OrientedEdgeSuffix").
        static TypeSettings fromConfig();
    };

    using ProgressCallback = std::function<void(int value)>;

    GraphBuilder(const TypeSettings &settings, ProgressCallback progress);

    // Fills graph (which must be empty) from document. Edges whose source or target names no
    // node are not created (their types still are, in order); they are counted and reported
    // in one debug line. Returns the number of such edges.
    int build(const GraphMLDocument &document, Data::Graph *graph);

private:
    Data::Type *typeFor(Data::Graph *graph, const QString &name, bool edge, bool directed);

    TypeSettings settings;
    ProgressCallback progress;
    int colourIndex = 0;
};

} // namespace Manager
