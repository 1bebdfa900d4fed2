#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

namespace Data {
class Graph;
}

namespace Manager {

// Writes a graph as GraphML that other tools open and that reads back into the same graph:
// every key the graph was read with (declared, with its name, type and default), every node
// and edge with its original id and data in their order, its type under the type key, each
// node's position under the position attributes, and, with the view's state, whether a node
// is fixed, colours that differ from the type's and the meta nodes and meta edges (under the
// keys named below, which the reader restores). Every key used is declared. Writing a file
// read from one of its own files gives the same file again.
class GraphMLWriter
{
public:
    // Keys of the view's state.
    static const QString FixedKey;
    static const QString ColorKey;
    static const QString MetaKey;

    enum class Positions {
        // The layout positions (what the headless layout computed).
        Layout,
        // Where the nodes are drawn, in layout units (what the user sees).
        Drawn,
    };

    struct Options
    {
        Positions positions = Positions::Layout;
        // Fixed flags, colours, meta nodes and meta edges.
        bool viewState = false;
        // The attributes positions go under (x, y, z when fewer than three are named).
        QStringList positionAttributes;
    };

    // nodeTypeKey / edgeTypeKey: the data keys under which types are written; when empty,
    // "type" is used.
    GraphMLWriter(const QString &nodeTypeKey, const QString &edgeTypeKey);

    // With the type keys ("GraphMLParser.nodeTypeAttribute", "GraphMLParser.edgeTypeAttribute")
    // and position attributes ("GraphMLParser.positionAttributes") of the configuration, layout
    // positions and no view state.
    static GraphMLWriter fromConfig();

    void setOptions(const Options &value) { options = value; }
    const Options &getOptions() const { return options; }

    // Writes to an open, writable device. False (and a debug line) on a write error.
    bool write(const Data::Graph *graph, QIODevice *device) const;

    // Writes the file whole or not at all: into a temporary file beside it, flushed to disk
    // and then renamed over the old one, so the old file survives any failure. False, a
    // debug line and the reason in error (may be null) when it cannot be written.
    bool writeFile(const Data::Graph *graph, const QString &fileName,
                   QString *error = nullptr) const;

private:
    QString nodeTypeKey;
    QString edgeTypeKey;
    Options options;
};

} // namespace Manager
