/*
 * Cuts the body of a GraphML document into byte ranges, parses each on its own and merges the
 * results. plan() only scans bytes, so a cut may land inside a comment or a nested graph;
 * readChunk() notices this because the wrapped chunk then fails to parse or leaves its place.
 * readBody() first reads the chunks into separate pieces, then brings keys, list positions and
 * edge ends to whole-document numbering, and only then appends the pieces. The target document is
 * not changed before that last step, so an early return leaves it as it was.
 */
#include "manager/GraphMLChunkReader.h"

#include "app/UsableCpus.h"
#include "data/ParallelChunks.h"
#include "manager/GraphMLBodyReader.h"
#include "manager/GraphMLReader.h"
#include "manager/KeyUses.h"
#include "manager/NodeIdIndex.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace Manager {

namespace {

// The byte after a name has to end it, or "<graphml" would pass for "<graph" and "<nodes" for
// "<node".
bool endsName(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

// Whether a start tag of the element name (without '<') begins at data[at].
bool startTagAt(const char *data, qsizetype at, qsizetype end, const char *name, qsizetype length)
{
    // The length test comes first: it keeps both the comparison and the byte after the name inside
    // the data.
    return at + 1 + length < end && data[at] == '<'
           && std::memcmp(data + at + 1, name, size_t(length)) == 0
           && endsName(data[at + 1 + length]);
}

// The first '<' of a node or edge start tag in [from, end), or -1.
qsizetype nextElementStart(const char *data, qsizetype from, qsizetype end)
{
    for (qsizetype at = from; at < end; ++at) {
        const void *found = std::memchr(data + at, '<', size_t(end - at));
        if (!found)
            return -1;
        // Moves to the '<' found; if it starts neither tag, the loop goes on with the byte after
        // it.
        at = static_cast<const char *>(found) - data;
        if (startTagAt(data, at, end, "node", 4) || startTagAt(data, at, end, "edge", 4))
            return at;
    }
    return -1;
}

// Whether the document is UTF-8 by its first bytes and its declaration, the encoding the
// chunks are read in.
bool isUtf8(const QByteArray &bytes)
{
    // Four bytes are enough to tell: '<' in UTF-16 is 3C 00 or 00 3C, and the bytes FE and FF do
    // not occur in UTF-8.
    const qsizetype head = std::min<qsizetype>(bytes.size(), 4);
    for (qsizetype i = 0; i < head; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes.at(i));
        // UTF-16 and UTF-32, with or without a byte order mark.
        if (c == 0x00 || c == 0xFE || c == 0xFF)
            return false;
    }
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Without a declaration, or with one that names no encoding, XML without a UTF-16 mark is
    // UTF-8.
    if (bytes.mid(start, 5) != "<?xml")
        return true;
    const qsizetype close = bytes.indexOf("?>", start);
    if (close < 0)
        return false;
    const QByteArray declaration = bytes.mid(start, close - start);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return true;
    // Skips the 8 letters of "encoding" and goes on to the opening quote, single or double; the
    // same character must close the value. From encoding='UTF-8' this takes UTF-8, which is
    // compared in lower case.
    qsizetype quote = at + 8;
    while (quote < declaration.size() && declaration.at(quote) != '"'
           && declaration.at(quote) != '\'')
        ++quote;
    if (quote >= declaration.size())
        quote = -1;
    if (quote < 0)
        return false;
    const qsizetype endQuote = declaration.indexOf(declaration.at(quote), quote + 1);
    if (endQuote < 0)
        return false;
    return declaration.mid(quote + 1, endQuote - quote - 1).toLower() == "utf-8";
}

// One chunk and what reading it made.
struct Piece
{
    // body keeps a pointer to this document, so a piece must stay where it is once its body is
    // made. readBody() gives the vector its full size beforehand for that reason.
    GraphMLDocument document;
    std::unique_ptr<GraphMLBodyReader> body;
    // Per id slot of the body, the hash of its id.
    std::vector<size_t> hashes;
    // A chunk that is skipped because another one stopped the reading keeps this value and so does
    // not count as read.
    GraphMLChunkReader::Outcome outcome = GraphMLChunkReader::Outcome::NotHandled;
};

// A chunk wrapped in a root and a graph element, as at its place in the document.
GraphMLChunkReader::Outcome readChunk(const char *begin, qsizetype length, Piece &piece,
                                      const std::function<bool()> &cancelled)
{
    using Outcome = GraphMLChunkReader::Outcome;
    // The wrapper puts node and edge tags at depth 3, directly below a graph element at depth 2,
    // which is what the body reader expects of direct children.
    static const QByteArray open("<graphml><graph>");
    static const QByteArray close("</graph></graphml>");
    QByteArray wrapped;
    wrapped.reserve(open.size() + length + close.size());
    wrapped.append(open);
    wrapped.append(begin, length);
    wrapped.append(close);
    QXmlStreamReader xml(wrapped);
    // Prefixes such as the one in "y:Geometry" are declared outside the chunk, so with namespace
    // processing on they would be errors here.
    xml.setNamespaceProcessing(false);
    GraphMLBodyReader &body = *piece.body;
    constexpr int GraphDepth = 2;
    // One entry per open element, holding what startElement() returned, so that its end tag can be
    // passed on with the right flag.
    std::vector<bool> dataElements;
    dataElements.reserve(64);
    int depth = 0;
    int outerStarts = 0;
    unsigned tokens = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Asks once every 1024 tokens, which keeps the cost of the check low within a large chunk.
        if ((++tokens & 1023u) == 0 && cancelled && cancelled())
            return Outcome::Cancelled;
        switch (token) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth > GraphMLReader::MaxDepth)
                return Outcome::NotHandled;
            // The chunk must stay within its graph element: the wrapper's two start tags
            // are the only ones at the top.
            if (depth <= GraphDepth && ++outerStarts > GraphDepth)
                return Outcome::NotHandled;
            // The wrapper's own two tags are not passed to the body, but still push false so that
            // the stack matches the depth.
            dataElements.push_back(depth > GraphDepth && body.startElement(xml, depth, GraphDepth));
            break;
        case QXmlStreamReader::EndElement: {
            if (dataElements.empty())
                return Outcome::NotHandled;
            const bool dataEnded = dataElements.back();
            dataElements.pop_back();
            if (depth > GraphDepth && !body.endElement(dataEnded, depth))
                return Outcome::NotHandled;
            --depth;
            break;
        }
        case QXmlStreamReader::Characters:
            if (depth > GraphDepth)
                body.characters(xml);
            break;
        // References such as &amp; arrive as characters; one that arrives as a token of its own
        // has no known replacement text here.
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return Outcome::NotHandled;
        default:
            // Comments and processing instructions contribute nothing.
            break;
        }
    }
    // The loop also ends on a parse error, so this has to be asked afterwards. A cut inside a
    // comment or a CDATA section shows up here, as the first part is never closed.
    if (xml.hasError() || !body.isPlain())
        return Outcome::NotHandled;
    const std::vector<QString> &ids = body.getIdSlots().getIds();
    // Hashing is done here, on the reading threads, so that the index and the lookups of edge ends
    // in readBody() can reuse the values.
    piece.hashes.resize(ids.size());
    for (size_t slot = 0; slot < ids.size(); ++slot)
        piece.hashes[slot] = qHash(QStringView(ids[slot]), QHashSeed::globalSeed());
    return Outcome::Read;
}

} // namespace

// Each early return hands back a plan whose valid is still false, even if bodyStart or bodyEnd is
// already set; valid is set last.
GraphMLChunkReader::Plan GraphMLChunkReader::plan(const QByteArray &bytes, qint64 chunkBytes)
{
    Plan result;
    if (!isUtf8(bytes))
        return result;
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    // The first graph start tag and its end, past quoted attribute values.
    qsizetype at = 0;
    for (; at < size; ++at) {
        const void *found = std::memchr(data + at, '<', size_t(size - at));
        if (!found)
            return result;
        at = static_cast<const char *>(found) - data;
        if (startTagAt(data, at, size, "graph", 5))
            break;
    }
    // Starts just past the 6 bytes of "<graph" and looks for the '>' that closes the tag.
    qsizetype tagEnd = at + 6;
    for (; tagEnd < size && data[tagEnd] != '>'; ++tagEnd) {
        if (data[tagEnd] == '<')
            return result;
        // Jumps to the closing quote, and the loop steps past it, so a '>' inside an attribute
        // value does not end the tag.
        if (data[tagEnd] == '"' || data[tagEnd] == '\'') {
            const void *quote =
                std::memchr(data + tagEnd + 1, data[tagEnd], size_t(size - tagEnd - 1));
            if (!quote)
                return result;
            tagEnd = static_cast<const char *>(quote) - data;
        }
    }
    // A slash before the '>' means an empty graph element, which has no body to cut.
    if (tagEnd >= size || data[tagEnd - 1] == '/')
        return result;
    result.bodyStart = tagEnd + 1;
    // Entities a document type declares would have to be known to every chunk.
    if (QByteArrayView(data, result.bodyStart).indexOf("<!DOCTYPE") >= 0)
        return result;
    // Searches backwards for the last "</graph" whose name ends there. "</graphml>" is passed
    // over, as the byte 7 places on is an 'm'. With no match left, end is -1 and so below
    // bodyStart.
    qsizetype end = size;
    for (;;) {
        end = bytes.lastIndexOf("</graph", end - 1);
        if (end < result.bodyStart)
            return result;
        if (end + 7 < size && (data[end + 7] == '>' || endsName(data[end + 7])))
            break;
    }
    result.bodyEnd = end;
    // At least 1, so that each search starts past the previous cut and the loop ends even for a
    // chunk size of 0.
    const qint64 step = std::max<qint64>(1, chunkBytes);
    result.chunkStarts.push_back(result.bodyStart);
    // With a body starting at 100 and a step of 1000, the search starts at 1100; a tag found at
    // 1130 starts the second chunk, and the next search starts at 2130. Each chunk but the last is
    // therefore at least one step long.
    for (qsizetype from = result.bodyStart + step; from < result.bodyEnd;) {
        const qsizetype next = nextElementStart(data, from, result.bodyEnd);
        if (next < 0)
            break;
        result.chunkStarts.push_back(next);
        from = next + step;
    }
    result.valid = true;
    return result;
}

QByteArray GraphMLChunkReader::withoutBody(const QByteArray &bytes, const Plan &plan)
{
    // Keeps both graph tags, so what is left reads as a document with an empty graph. The plan
    // must be valid, as the offsets of any other may not both be set.
    return bytes.left(plan.bodyStart) + bytes.mid(plan.bodyEnd);
}

GraphMLChunkReader::GraphMLChunkReader(const QString &nodeTypeKeyValue,
                                       const QString &edgeTypeKeyValue)
    : nodeTypeKey(nodeTypeKeyValue)
    , edgeTypeKey(edgeTypeKeyValue)
{}

GraphMLChunkReader::Outcome GraphMLChunkReader::readBody(const QByteArray &bytes, const Plan &plan,
                                                         GraphMLDocument *document) const
{
    if (!plan.valid || plan.chunkStarts.empty())
        return Outcome::NotHandled;
    const size_t count = plan.chunkStarts.size();
    std::vector<Piece> pieces(count);
    for (Piece &piece : pieces) {
        // Edges without a "directed" attribute are settled while the chunk is read, so each piece
        // needs the default beforehand.
        piece.document.directedByDefault = document->directedByDefault;
        piece.body = std::make_unique<GraphMLBodyReader>(nodeTypeKey, edgeTypeKey, &piece.document);
    }
    // Chunks are taken in turn by whichever thread is free: the cores run at uneven speeds.
    std::atomic<bool> stop{false};
    std::mutex progressMutex;
    qint64 bytesRead = 0; // guarded by progressMutex
    const size_t threads = std::max<size_t>(1, std::min<size_t>(count, App::usableCpuCount()));
    Data::forEachTaken(threads, count, [&](size_t chunk) {
        if (stop.load(std::memory_order_relaxed))
            return;
        Piece &piece = pieces[chunk];
        if (cancelled && cancelled()) {
            piece.outcome = Outcome::Cancelled;
            stop.store(true, std::memory_order_relaxed);
            return;
        }
        const qsizetype begin = plan.chunkStarts[chunk];
        const qsizetype end = chunk + 1 < count ? plan.chunkStarts[chunk + 1] : plan.bodyEnd;
        piece.outcome = readChunk(bytes.constData() + begin, end - begin, piece, cancelled);
        // One failed chunk makes the whole result unusable, so chunks not yet started are skipped.
        if (piece.outcome != Outcome::Read) {
            stop.store(true, std::memory_order_relaxed);
        } else if (progress) {
            // The sum and the report share one lock, so the reported numbers only rise. Chunks may
            // finish out of order: the number is an amount read, not a position.
            const std::lock_guard<std::mutex> lock(progressMutex);
            bytesRead += end - begin;
            progress(bytesRead);
        }
    });
    // Cancelled is looked for first, because other pieces may be NotHandled merely for having been
    // skipped after the cancellation.
    for (const Piece &piece : pieces) {
        if (piece.outcome == Outcome::Cancelled)
            return Outcome::Cancelled;
    }
    for (const Piece &piece : pieces) {
        if (piece.outcome != Outcome::Read)
            return Outcome::NotHandled;
    }

    // Key uses numbered as one reading in order numbers them, then resolved against the
    // declarations.
    KeyUses uses;
    // Per piece, indexed by its own use number: first the number of that use in the whole
    // document, then, after resolve(), the key it stands for.
    std::vector<std::vector<int>> keyOfPieceUse(count);
    // Going through the pieces in order keeps first appearances in document order. With node keys
    // a and b in the first piece and c and a in the second, the second piece's table is {2, 0}.
    for (size_t p = 0; p < count; ++p) {
        KeyUses &local = pieces[p].body->getKeyUses();
        keyOfPieceUse[p].resize(size_t(local.size()));
        for (int u = 0; u < local.size(); ++u)
            keyOfPieceUse[p][size_t(u)] = uses.useOf(local.idOf(u), local.isForNodes(u));
    }
    // Works on a copy, since resolving can add keys; the document takes it over at the end.
    QVector<Data::AttributeKey> keys = document->keys;
    const std::vector<int> keyOfUse = uses.resolve(keys);
    for (std::vector<int> &keyOf : keyOfPieceUse) {
        for (int &key : keyOf)
            key = keyOfUse[size_t(key)];
    }

    // Where each piece's nodes and element counts start.
    std::vector<int> nodeOffsets(count);
    std::vector<int> nodeItemOffsets(count);
    std::vector<int> edgeItemOffsets(count);
    qsizetype nodeCount = document->nodes.size();
    int nodeItems = document->nodeItemCount;
    int edgeItems = document->edgeItemCount;
    std::vector<NodeIdIndex::Piece> idPieces(count);
    for (size_t p = 0; p < count; ++p) {
        const Piece &piece = pieces[p];
        // With no nodes in the document yet and pieces of 3 and 2 nodes, the offsets are 0 and 3,
        // so node 1 of the second piece becomes node 4. Items have offsets of their own because
        // they include nested elements that gave no node.
        nodeOffsets[p] = int(nodeCount);
        nodeItemOffsets[p] = nodeItems;
        edgeItemOffsets[p] = edgeItems;
        nodeCount += piece.document.nodes.size();
        nodeItems += piece.document.nodeItemCount;
        edgeItems += piece.document.edgeItemCount;
        // These are pointers into the pieces, so the id tables must outlive the building of the
        // index.
        idPieces[p] = {&piece.body->getIdSlots().getIds(), &piece.hashes,
                       &piece.body->getNodeOfSlot(), nodeOffsets[p]};
    }
    NodeIdIndex index;
    index.build(idPieces);

    Data::forEachTaken(threads, count, [&](size_t p) {
        Piece &piece = pieces[p];
        piece.document.renumberKeys(keyOfPieceUse[p]);
        const std::vector<QString> &ids = piece.body->getIdSlots().getIds();
        // Looks up each distinct id of the piece once instead of once per edge end. The search
        // covers all pieces, as an edge may name a node from another chunk.
        std::vector<int> nodeOfSlot(ids.size());
        for (size_t slot = 0; slot < ids.size(); ++slot)
            nodeOfSlot[slot] = index.find(ids[slot], piece.hashes[slot]);
        for (GraphMLEdge &edge : piece.document.edges) {
            edge.source = nodeOfSlot[size_t(edge.source)];
            edge.target = nodeOfSlot[size_t(edge.target)];
            edge.listIndex += edgeItemOffsets[p];
        }
        for (GraphMLNode &node : piece.document.nodes)
            node.listIndex += nodeItemOffsets[p];
    });
    index = NodeIdIndex();

    std::vector<GraphMLDocument *> parts(count);
    for (size_t p = 0; p < count; ++p)
        parts[p] = &pieces[p].document;
    // The first change to document. It also adds up the item counts, which is why the offsets had
    // to be taken before.
    document->appendParts(parts);
    document->keys = std::move(keys);
    // The pieces' id tables hold a string per id: freed on all threads.
    Data::forEachTaken(threads, count, [&](size_t p) { pieces[p].body.reset(); });
    return Outcome::Read;
}

} // namespace Manager
