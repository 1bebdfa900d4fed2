#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace Data {
class Graph;
}

namespace Tools {

// The GraphML side of graph3d-layout: settings from the command line, reading a file with
// the viewer's own reader, the JSON summary of what was read, and writing the laid-out
// graph back as GraphML.
class Summary
{
public:
    // What reading one file gave.
    struct Loaded
    {
        bool accepted = false;
        QString error;
        QString graphName;
        int skippedEdges = 0;
        std::unique_ptr<Data::Graph> graph;
    };

    // Applies "KEY=VALUE" settings over those read from config/config. False (and a message
    // on standard error) for an assignment without "=" or with an empty key; nothing is
    // applied then.
    static bool applySettings(const QStringList &assignments);

    // Reads the file exactly as the viewer does, into a local graph.
    static Loaded load(const QString &fileName);

    // "accepted", "graph_name", "node_count", "edge_count", "skipped_edges",
    // "directed_edge_count", "max_element_id", "types" (all, in id order), "nodes" and
    // "edges" (the first five of each in id order, each with its "data": key id, attribute
    // name and value per data element), "attributes" (the document's keys: id, for, name,
    // type, default when declared, and whether a key element declared it). Only "accepted" (false)
    // and "error" for a refused document.
    static QJsonObject describe(const Loaded &loaded);

    // Writes the graph with its layout positions; false (and a message) on failure.
    static bool writeGraphML(const Data::Graph *graph, const QString &fileName);
};

} // namespace Tools
