#pragma once

#include "manager/GraphMLDocument.h"

#include <QString>

class QByteArray;
class QIODevice;

namespace Manager {

class CancellableDevice;
class GzipDevice;

// Reads a GraphML document from a device into a GraphMLDocument, without building anything
// and without any window, so that a document is checked completely before anything
// changes. Reads the subset the program understands: the first "graph" element (accepted
// only as a direct child of the "graphml" root), its direct "node" and "edge" children and
// the "data" elements at any depth below those. Element and attribute names are compared as
// written, prefix included (no namespace processing).
//
// Untrusted input: a document is refused when it is not well-formed (even after a valid
// beginning), declares entities in an internal DTD subset, nests elements deeper than
// MaxDepth, or would expand nested data texts beyond a multiple of its own text. Nothing is
// ever fetched: external entities and DTDs are not resolved. A gzip-compressed document
// (recognised by its first bytes) is read uncompressed, the same checks applying to it, and
// refused past MaxInflatedBytes.
//
// A file of MinParallelBytes or more (any device that is not sequential) is read into memory
// at once and its node and edge elements are read on several threads (GraphMLChunkReader),
// with exactly the result of a reading in order; a document that way cannot take is read in
// order after all. A CancellableDevice cancelled meanwhile ends the reading with a refusal;
// its progress follows the chunks read (CancellableDevice::setBytesDone).
class GraphMLReader
{
public:
    // Deeper element nesting than this is refused (the XML parser slows down badly on
    // documents nested tens of thousands of levels deep).
    static constexpr int MaxDepth = 4096;
    // A gzip-compressed document is read uncompressed; past this many uncompressed bytes it
    // is refused (a small file can inflate without end).
    static constexpr qint64 MaxInflatedBytes = qint64(2) << 30;
    // A sequential device that has nothing to read before the document's end is given this
    // long for its next bytes (waitForReadyRead) before the document counts as cut short.
    static constexpr int MoreInputWaitMs = 1000;
    // Files from this size on are read on several threads.
    static constexpr qint64 MinParallelBytes = qint64(1) << 20;
    // The chunks' size is chosen between these: about four per thread.
    static constexpr qint64 MinChunkBytes = qint64(64) << 10;
    static constexpr qint64 MaxChunkBytes = qint64(4) << 20;

    // Chunks of this many bytes for every reader from now on, whatever the document's size
    // (the tests read small documents both ways); 0, the default, chooses by size; a
    // negative value reads every document in order.
    static void setChunkBytes(qint64 bytes);
    static qint64 getChunkBytes();

    // nodeTypeKey / edgeTypeKey: the data "key" values that name a node's / an edge's type.
    GraphMLReader(const QString &nodeTypeKey, const QString &edgeTypeKey);

    // Reads the whole device, opening it read-only when it is not open yet. On refusal
    // returns false, writes one debug line with the reason, leaves the document empty and
    // keeps the reason for getError().
    bool read(QIODevice *device);

    const GraphMLDocument &getDocument() const { return document; }
    // Hands the document over, leaving an empty one behind.
    GraphMLDocument takeDocument();

    // Why the last read() refused the document; empty after a successful read.
    QString getError() const { return error; }
    // Whether the last read() read the elements on several threads.
    bool wasReadInChunks() const { return readChunked; }

private:
    bool fail(const QString &reason);
    // The reading from start to end. quiet: a refusal leaves no debug line and no error.
    bool readInOrder(QIODevice *device, const GzipDevice *inflated, bool quiet = false);
    // The reading on several threads; false (document left empty) for anything it leaves to
    // the reading in order.
    bool readInChunks(const QByteArray &bytes, qint64 chunkBytes, CancellableDevice *view);

    QString nodeTypeKey;
    QString edgeTypeKey;
    GraphMLDocument document;
    QString error;
    bool readChunked = false;
};

} // namespace Manager
