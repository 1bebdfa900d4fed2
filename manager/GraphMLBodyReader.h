#pragma once

#include "manager/GraphMLDocument.h"
#include "manager/IdSlots.h"
#include "manager/KeyUses.h"

#include <QString>

#include <vector>

class QXmlStreamReader;

namespace Manager {

// Reads what lies below the accepted graph element (its node and edge children, with their
// data at any depth) from the tokens of a stream reader into a document. The caller walks
// the tokens and keeps the depth; this class keeps the element being read, the key uses and
// the id slots. Edges keep id slots until resolveEdges().
class GraphMLBodyReader
{
public:
    // document: the document elements are appended to, whose directedByDefault applies to
    // edges without a "directed" attribute; not owned.
    GraphMLBodyReader(const QString &nodeTypeKey, const QString &edgeTypeKey,
                      GraphMLDocument *document);

    // A start tag at depth (the graph element being at graphDepth). True when the element is
    // a data element whose text is collected (it must be ended with dataEnded true).
    bool startElement(const QXmlStreamReader &xml, int depth, int graphDepth);
    // An end tag at depth. False when nested data texts grew beyond bounds: the document is
    // to be refused.
    bool endElement(bool dataEnded, int depth);
    // Text; true when it went into a data value.
    bool characters(const QXmlStreamReader &xml);

    // Turns the edges' id slots into node indexes (-1 for an id no node has): the last node
    // read with an id is the one it names.
    void resolveEdges();

    // False once the body used what only a reading in document order gets exactly right:
    // data elements nested in data elements (their bound counts the whole document's text),
    // or a node or edge end without an id.
    bool isPlain() const { return plain; }
    const IdSlots &getIdSlots() const { return idSlots; }
    // Per slot, the index of the last node read with that id, or -1 (only up to the last
    // slot a node took; later slots have none).
    const std::vector<int> &getNodeOfSlot() const { return nodeOfSlot; }
    KeyUses &getKeyUses() { return keyUses; }

private:
    struct DataEntry
    {
        QString key;
        // The key as numbered by KeyUses.
        int use = -1;
        qsizetype start = 0;
        qsizetype end = -1;
    };

    // The node or edge element (a direct child of the graph element) being read, with the
    // data elements below it. All data text below the element goes into one buffer; a data
    // element's value is the stretch of the buffer between its start and end tags, which
    // covers all text below it (nested data included) without copying text once per open
    // data element.
    struct OpenElement
    {
        enum Kind { None, NodeElement, EdgeElement };

        Kind kind = None;
        int depth = 0;
        int listIndex = 0;
        QString id;
        // Edge ends as id slots (see IdSlots), taken at the start tag.
        int sourceSlot = -1;
        int targetSlot = -1;
        QString directed;
        // The centre of the first yEd "Geometry" element below a node, y pointing up.
        bool hasGeometry = false;
        float geometryX = 0.0f;
        float geometryY = 0.0f;
        QString text;
        std::vector<DataEntry> entries;
        std::vector<size_t> openEntries;

        void reset();
    };

    bool finishCurrent();
    void readGeometry(const QXmlStreamReader &xml);

    QString nodeTypeKey;
    QString edgeTypeKey;
    GraphMLDocument *document;
    OpenElement current;
    // Every id seen (on a node or as an edge end) gets a slot; a slot names the last node
    // read with that id, so a later node with the same id replaces an earlier one. Edges
    // keep slots and are resolved once the whole document was read.
    IdSlots idSlots;
    std::vector<int> nodeOfSlot;
    KeyUses keyUses;
    // Nested data elements repeat the text below them in every enclosing value; a document
    // built to multiply its text that way is refused once the values outgrow their text.
    qint64 textSeen = 0;
    qint64 valueBudgetUsed = 0;
    bool plain = true;
};

} // namespace Manager
