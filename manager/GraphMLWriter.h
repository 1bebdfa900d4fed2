#pragma once

#include <QString>

class QIODevice;

namespace Data {
class Graph;
}

namespace Manager {

// Writes a graph's ordinary nodes and edges as GraphML that other tools open: each node with
// its name, type and layout position (data keys "name", the node type key, "x", "y", "z"),
// each edge with its name, type and direction. Reading the file back with the same type keys
// gives the same types (the "_directed" suffix the reader adds is not written).
class GraphMLWriter
{
public:
    // nodeTypeKey / edgeTypeKey: the data keys under which types are written; when empty,
    // "type" is used.
    GraphMLWriter(const QString &nodeTypeKey, const QString &edgeTypeKey);

    // Writes to an open, writable device. False (and a debug line) on a write error.
    bool write(const Data::Graph *graph, QIODevice *device) const;

    // Writes the file whole or not at all (through a temporary file renamed over the old
    // one). False (and a debug line) when it cannot be written.
    bool writeFile(const Data::Graph *graph, const QString &fileName) const;

private:
    QString nodeTypeKey;
    QString edgeTypeKey;
};

} // namespace Manager
