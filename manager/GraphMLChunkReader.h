#pragma once

#include "manager/GraphMLDocument.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace Manager {

// Reads the node and edge elements of a whole document held in memory on several threads:
// the stretch between the graph element's start and end tags is cut into chunks at node and
// edge start tags, each chunk is read by a stream reader of its own (wrapped in a root and a
// graph element), and the pieces are joined in document order into exactly what one reading
// from start to end gives. Whatever it cannot take over exactly (a cut that falls inside
// other markup, nested data elements, ends without ids, any error) it leaves to the reading
// in order, which also gives the exact reason for a refusal.
class GraphMLChunkReader
{
public:
    // Where the chunks of a document lie, in bytes.
    struct Plan
    {
        bool valid = false;
        // Just after the graph element's start tag, and at its end tag.
        qsizetype bodyStart = 0;
        qsizetype bodyEnd = 0;
        // Where each chunk starts; each ends where the next starts, the last at bodyEnd.
        std::vector<qsizetype> chunkStarts;
    };

    enum class Outcome { Read, NotHandled, Cancelled };

    // Cuts a UTF-8 document without a document type declaration whose graph element is a
    // plain "graph" start tag and whose end tag comes last into chunks of about chunkBytes
    // (at least one). Not valid for anything else.
    static Plan plan(const QByteArray &bytes, qint64 chunkBytes);
    // The document without the chunks: everything up to the body and from its end on.
    static QByteArray withoutBody(const QByteArray &bytes, const Plan &plan);

    GraphMLChunkReader(const QString &nodeTypeKey, const QString &edgeTypeKey);

    // Asked now and then on every thread that reads; true stops the reading (Cancelled).
    void setCancelCheck(std::function<bool()> check) { cancelled = std::move(check); }
    // Called on the reading threads, one at a time, with the bytes of the body read so far
    // each time a chunk was read.
    void setProgress(std::function<void(qint64 bytes)> report) { progress = std::move(report); }

    // Reads the chunks of plan and appends their nodes and edges to document, which holds
    // what the reading in order made of withoutBody(): its keys (implicit keys of the data
    // are added), graph name and default direction. Leaves document as it was unless Read.
    Outcome readBody(const QByteArray &bytes, const Plan &plan, GraphMLDocument *document) const;

private:
    QString nodeTypeKey;
    QString edgeTypeKey;
    std::function<bool()> cancelled;
    std::function<void(qint64 bytes)> progress;
};

} // namespace Manager
