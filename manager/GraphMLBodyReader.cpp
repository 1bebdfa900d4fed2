/*
 * Builds node and edge records from the tokens a caller passes in, one direct child of the graph
 * element at a time. Its start tag fills current, text inside data elements goes into one shared
 * buffer with start and end offsets per data element, and the end tag at the same depth makes
 * finishCurrent() build the record and append it to the document. Ids become slots on the way,
 * because an edge may name a node that comes later. Appended edges therefore hold slots, and these
 * must be turned into node indexes after the last element.
 */
#include "manager/GraphMLBodyReader.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <cmath>
#include <utility>

namespace Manager {

namespace {

// The values built may hold at most 8 times the characters of text read plus 1048576. After 100
// characters of text the limit is 800 + 1048576 = 1049376, so small documents may nest freely.
const qint64 ValueSlack = qint64(1) << 20;
const qint64 ValueFactor = 8;

} // namespace

// Leaves depth, listIndex and the geometry coordinates alone, since they are read only after kind
// or hasGeometry is set again. Truncating text instead of clearing it keeps its buffer for the
// next element.
void GraphMLBodyReader::OpenElement::reset()
{
    kind = None;
    id.clear();
    sourceSlot = -1;
    targetSlot = -1;
    directed.clear();
    hasGeometry = false;
    text.truncate(0);
    entries.clear();
    openEntries.clear();
}

GraphMLBodyReader::GraphMLBodyReader(const QString &nodeTypeKeyValue,
                                     const QString &edgeTypeKeyValue, GraphMLDocument *target)
    : nodeTypeKey(nodeTypeKeyValue)
    , edgeTypeKey(edgeTypeKeyValue)
    , document(target)
{}

bool GraphMLBodyReader::startElement(const QXmlStreamReader &xml, int depth, int graphDepth)
{
    const QStringView qualifiedName = xml.qualifiedName();
    const bool isNode = qualifiedName == QLatin1String("node");
    const bool isEdge = !isNode && qualifiedName == QLatin1String("edge");
    if (isNode || isEdge) {
        // Counts tags at any depth, before it is known whether the element is read. A node nested
        // in the first node takes index 1, so the next direct child gets 2. Only direct children
        // become records; data below a nested one goes to the enclosing element.
        const int listIndex = isNode ? document->nodeItemCount++ : document->edgeItemCount++;
        if (current.kind == OpenElement::None && depth == graphDepth + 1) {
            const QXmlStreamAttributes attributes = xml.attributes();
            current.depth = depth;
            current.listIndex = listIndex;
            current.id = attributes.value(QLatin1String("id")).toString();
            if (isNode) {
                current.kind = OpenElement::NodeElement;
                plain = plain && !current.id.isEmpty();
            } else {
                current.kind = OpenElement::EdgeElement;
                const QStringView source = attributes.value(QLatin1String("source"));
                const QStringView target = attributes.value(QLatin1String("target"));
                plain = plain && !source.isEmpty() && !target.isEmpty();
                current.sourceSlot = idSlots.slotFor(source);
                current.targetSlot = idSlots.slotFor(target);
                current.directed = attributes.value(QLatin1String("directed")).toString();
            }
        }
        return false;
    }
    // The name is matched with its prefix, whatever that prefix is. A box that cannot be used
    // leaves hasGeometry false, so a later one below the same node still gets its chance.
    if (current.kind == OpenElement::NodeElement && !current.hasGeometry
        && qualifiedName.endsWith(QLatin1String(":Geometry"))) {
        readGeometry(xml);
        return false;
    }
    if (current.kind == OpenElement::None || qualifiedName != QLatin1String("data"))
        return false;
    DataEntry entry;
    entry.use = keyUses.useOf(xml.attributes().value(QLatin1String("key")),
                              current.kind == OpenElement::NodeElement);
    // One string per distinct key, shared by its data elements.
    entry.key = keyUses.idOf(entry.use);
    entry.start = current.text.size();
    plain = plain && current.openEntries.empty();
    // The index is taken before the entry is added, so it is the one the new entry will have.
    current.openEntries.push_back(current.entries.size());
    current.entries.push_back(std::move(entry));
    return true;
}

void GraphMLBodyReader::readGeometry(const QXmlStreamReader &xml)
{
    // yEd keeps a node's box (corner and size, y pointing down) in an element of its own
    // below the node's data.
    const QXmlStreamAttributes attributes = xml.attributes();
    bool ok[4] = {false, false, false, false};
    const double x = attributes.value(QLatin1String("x")).toDouble(&ok[0]);
    const double y = attributes.value(QLatin1String("y")).toDouble(&ok[1]);
    double width = attributes.value(QLatin1String("width")).toDouble(&ok[2]);
    double height = attributes.value(QLatin1String("height")).toDouble(&ok[3]);
    // A missing or unreadable size counts as 0, which makes the corner the centre; x and y have no
    // such default. With x 10, y 20, width 30 and height 40 the centre is (25, -40). The 1e30
    // bound keeps the conversion to float finite.
    width = ok[2] ? width : 0.0;
    height = ok[3] ? height : 0.0;
    const double centreX = x + width / 2;
    const double centreY = -(y + height / 2);
    if (ok[0] && ok[1] && std::isfinite(centreX) && std::isfinite(centreY)
        && std::fabs(centreX) < 1e30 && std::fabs(centreY) < 1e30) {
        current.hasGeometry = true;
        current.geometryX = float(centreX);
        current.geometryY = float(centreY);
    }
}

bool GraphMLBodyReader::endElement(bool dataEnded, int depth)
{
    // dataEnded must be what startElement() returned for this same element. Elements close
    // innermost first, so the entry to close is the last open one.
    if (dataEnded && !current.openEntries.empty()) {
        current.entries[current.openEntries.back()].end = current.text.size();
        current.openEntries.pop_back();
    }
    // Deeper end tags pass by here; only the one at the depth of the element's own start tag
    // completes the record.
    if (current.kind != OpenElement::None && depth == current.depth)
        return finishCurrent();
    return true;
}

bool GraphMLBodyReader::characters(const QXmlStreamReader &xml)
{
    // Text consisting of blanks only is dropped, CDATA sections are kept whole.
    if (current.openEntries.empty() || (xml.isWhitespace() && !xml.isCDATA()))
        return false;
    const QStringView text = xml.text();
    textSeen += text.size();
    current.text += text;
    return true;
}

bool GraphMLBodyReader::finishCurrent()
{
    QString name;
    QStringList typeNames;
    const bool isNode = current.kind == OpenElement::NodeElement;
    bool directed = false;
    if (!isNode) {
        // A missing or empty attribute takes the document's default; of the other values only
        // "true" makes the edge directed.
        directed = current.directed.isEmpty() ? document->directedByDefault
                                              : current.directed == QLatin1String("true");
    }
    const QString &typeKey = isNode ? nodeTypeKey : edgeTypeKey;
    QVector<Data::DataValue> data;
    if (!current.entries.empty())
        data.reserve(qsizetype(current.entries.size()));
    for (const DataEntry &entry : current.entries) {
        const qsizetype end = entry.end < 0 ? current.text.size() : entry.end;
        // Checked before the value is copied, so an oversized one is not built first. The text
        // "ab" inside three nested data elements adds 2 to textSeen but 6 to valueBudgetUsed. On
        // false, current is left filled and the reading has to end.
        valueBudgetUsed += end - entry.start;
        if (valueBudgetUsed > ValueFactor * textSeen + ValueSlack)
            return false;
        const QStringView value = QStringView(current.text).mid(entry.start, end - entry.start);
        QString text = value.toString();
        // An empty data element has an empty value, whichever element came before it (a
        // null value stands for none at all).
        if (text.isNull())
            text = QStringLiteral("");
        // text is given away here, so the type name below is taken from the stored value. The view
        // in value still points into current.text and stays usable for the name.
        data.append({entry.use, keyUses.share(entry.use, std::move(text))});
        if (entry.key == typeKey) {
            QString typeName = data.constLast().value;
            if (directed)
                typeName += QLatin1String("_directed");
            typeNames.append(typeName);
        } else {
            // Entries other than the type key form the name: k1 with 5 and k2 with x give "k1:5 |
            // k2:x".
            if (!name.isEmpty())
                name += QLatin1String(" | ");
            name += entry.key;
            name += QLatin1Char(':');
            name += value;
        }
    }
    if (isNode) {
        GraphMLNode node;
        const size_t slot = size_t(idSlots.slotFor(current.id));
        // The id kept by the slots, so that the node's id, its name when it has no data, and
        // the slots share one string.
        const QString &id = idSlots.idOf(int(slot));
        node.name = name.isEmpty() ? id : name;
        node.typeNames = std::move(typeNames);
        node.listIndex = current.listIndex;
        // Slots are also handed out to edge ends, so a node's slot can lie several past the end;
        // the gap is filled with -1.
        if (slot >= nodeOfSlot.size())
            nodeOfSlot.resize(slot + 1, -1);
        nodeOfSlot[slot] = int(document->nodes.size());
        document->appendNode(std::move(node), id, std::move(data));
        if (current.hasGeometry)
            document->setNodeGeometry(document->nodes.size() - 1,
                                      QPointF(current.geometryX, current.geometryY));
    } else {
        GraphMLEdge edge;
        // An edge without such data is named by its two ids run together: n1 and n2 give "n1n2".
        edge.name = name.isEmpty()
                        ? idSlots.idOf(current.sourceSlot) + idSlots.idOf(current.targetSlot)
                        : name;
        edge.typeNames = std::move(typeNames);
        edge.directed = directed;
        edge.listIndex = current.listIndex;
        edge.source = current.sourceSlot;
        edge.target = current.targetSlot;
        document->appendEdge(std::move(edge), current.id, std::move(data));
    }
    current.reset();
    return true;
}

void GraphMLBodyReader::resolveEdges()
{
    // Ids seen only as edge ends may have slots past the last node's, and these need an entry of
    // -1 before the lookup. Run this once: afterwards source and target are node indexes, and a
    // second run would take them for slots.
    nodeOfSlot.resize(size_t(idSlots.size()), -1);
    for (GraphMLEdge &edge : document->edges) {
        edge.source = nodeOfSlot[size_t(edge.source)];
        edge.target = nodeOfSlot[size_t(edge.target)];
    }
}

} // namespace Manager
