#pragma once

namespace Data {
class Graph;
}

namespace Manager {

// Gives a graph read from GraphML the view's state its own writer stored (GraphMLWriter's
// FixedKey, ColorKey, MetaKey): fixed nodes (with their outline), node and edge colours, and
// meta nodes and meta edges, which the reader built as ordinary ones and which become meta
// elements of the selected layout here (meta nodes named "metaNode", meta edges "metaEdge",
// each keeping its data, GraphML id and position). A graph without those keys is left as
// it is.
class ViewStateRestorer
{
public:
    // graph needs a selected layout for meta elements (without one they stay ordinary).
    static void restore(Data::Graph *graph);
};

} // namespace Manager
