#pragma once

#include "manager/GraphMLDocument.h"

#include <QString>
#include <QStringList>

#include <osg/ref_ptr>

#include <atomic>
#include <functional>
#include <vector>

namespace Data {
class Graph;
class Node;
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

    // What the builder makes of the nodes' and edges' data besides keeping it.
    struct DataSettings
    {
        // Attributes whose value labels an element (Data::Graph::setLabelAttributes); empty:
        // the names label them.
        QStringList labelAttributes;
        // Attributes holding a node's start position, x, y and optionally z (a missing z is
        // 0); a node without numeric x and y starts at the centre of its yEd geometry when it
        // has one. Empty (or a node with neither): the layout's random start.
        QStringList positionAttributes;
        // Restore the view's state the program's own writer stored (ViewStateRestorer).
        bool restoreViewState = false;

        // From "Viewer.Labels.Attributes" and "GraphMLParser.positionAttributes",
        // comma-separated lists (blanks around the names ignored; absent keys give empty
        // lists), and "GraphMLParser.restoreViewState" (1 restores; absent or 0 does not).
        static DataSettings fromConfig();
    };

    using ProgressCallback = std::function<void(int value)>;

    GraphBuilder(const TypeSettings &settings, ProgressCallback progress);

    void setDataSettings(const DataSettings &value) { dataSettings = value; }
    // A flag another thread may set while buildElements runs: the building then stops at its
    // next check (a few thousand elements at most) and leaves a half-built graph, which the
    // caller releases. Not owned; null (the default) never stops.
    void setCancelFlag(const std::atomic<bool> *flag) { cancel = flag; }

    // Fills graph (which must be empty) from document: buildElements, then finish. Edges
    // whose source or target names no node are not created (their types still are, in
    // order); they are counted and reported in one debug line. Returns the number of such
    // edges.
    int build(const GraphMLDocument &document, Data::Graph *graph);

    // The types, nodes and edges alone. Touches nothing but graph (and the configuration
    // store, through its lock), so it may run on a worker thread while nothing else uses
    // graph. Returns the skipped edges as build does, or -1 when the cancel flag stopped it.
    int buildElements(const GraphMLDocument &document, Data::Graph *graph);
    // The layout "new Layout" (a database row for a stored graph) selected, and the view's
    // stored state restored: on the thread of the graph's database connection.
    void finish(Data::Graph *graph);

private:
    Data::Type *typeFor(Data::Graph *graph, const QString &name, bool edge, bool directed);

    // Gives the nodes whose data holds numeric position attributes those positions, and the
    // other nodes with a yEd geometry its centre (nodes[i] being document.nodes[i]).
    void placeNodes(const GraphMLDocument &document, Data::Graph *graph,
                    const std::vector<osg::ref_ptr<Data::Node>> &nodes) const;

    TypeSettings settings;
    DataSettings dataSettings;
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    ProgressCallback progress;
    const std::atomic<bool> *cancel = nullptr;
    int colourIndex = 0;
};

} // namespace Manager
