#include "manager/GraphMLReader.h"

#include "manager/IdSlots.h"
#include "manager/RegularFile.h"

#include <QDebug>
#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

#include <utility>
#include <vector>

namespace Manager {

namespace {

// The node or edge element (a direct child of the graph element) being read, with the data
// elements below it. All data text below the element goes into one buffer; a data element's
// value is the stretch of the buffer between its start and end tags, which covers all text
// below it (nested data included) without copying text once per open data element.
struct OpenElement
{
    struct DataEntry
    {
        QString key;
        qsizetype start = 0;
        qsizetype end = -1;
    };

    enum Kind { None, NodeElement, EdgeElement };

    Kind kind = None;
    int depth = 0;
    int listIndex = 0;
    QString id;
    // Edge ends as id slots (see IdSlots), taken at the start tag.
    int sourceSlot = -1;
    int targetSlot = -1;
    QString directed;
    QString text;
    std::vector<DataEntry> entries;
    std::vector<size_t> openEntries;

    void reset()
    {
        kind = None;
        id.clear();
        sourceSlot = -1;
        targetSlot = -1;
        directed.clear();
        text.truncate(0);
        entries.clear();
        openEntries.clear();
    }
};

// What an element on the open-element stack means to the reader, so that end tags are
// matched by position, not by name.
enum class Role : unsigned char { Other, DataEntry };

} // namespace

GraphMLReader::GraphMLReader(const QString &nodeTypeKeyValue, const QString &edgeTypeKeyValue)
    : nodeTypeKey(nodeTypeKeyValue)
    , edgeTypeKey(edgeTypeKeyValue)
{}

GraphMLDocument GraphMLReader::takeDocument()
{
    GraphMLDocument taken = std::move(document);
    document = GraphMLDocument();
    return taken;
}

bool GraphMLReader::fail(const QString &reason)
{
    error = reason;
    document = GraphMLDocument();
    qDebug() << "[Manager::GraphMLReader::read] Not an acceptable GraphML document:" << reason;
    return false;
}

bool GraphMLReader::read(QIODevice *device)
{
    document = GraphMLDocument();
    error.clear();
    if (!device)
        return fail(QStringLiteral("no input"));
    auto *file = qobject_cast<QFile *>(device);
    QString refusal;
    if (file && !file->isOpen() && !RegularFile::openForReading(file, &refusal))
        return fail(QStringLiteral("cannot open the input: ") + refusal);
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open the input: ") + device->errorString());
    if (!device->isReadable())
        return fail(QStringLiteral("the input is not readable"));

    QXmlStreamReader xml(device);
    xml.setNamespaceProcessing(false);

    const QLatin1String graphmlName("graphml");
    const QLatin1String graphName("graph");
    const QLatin1String nodeName("node");
    const QLatin1String edgeName("edge");
    const QLatin1String dataName("data");
    const QLatin1String idAttr("id");
    const QLatin1String keyAttr("key");

    std::vector<Role> stack;
    stack.reserve(64);
    int depth = 0;
    bool rootSeen = false;
    int graphDepth = 0; // depth of the accepted graph element; 0 before it was seen
    bool graphOpen = false;
    OpenElement current;
    // Every id seen (on a node or as an edge end) gets a slot; a slot names the last node
    // read with that id, so a later node with the same id replaces an earlier one. Edges keep
    // slots and are resolved once the whole document was read.
    IdSlots idSlots;
    std::vector<int> nodeOfSlot;

    // Nested data elements repeat the text below them in every enclosing value; a document
    // built to multiply its text that way is refused once the values outgrow their text.
    qint64 textSeen = 0;
    qint64 valueBudgetUsed = 0;
    const qint64 valueSlack = qint64(1) << 20;
    const qint64 valueFactor = 8;

    auto finishCurrent = [&]() -> bool {
        QString name;
        QStringList typeNames;
        const bool isNode = current.kind == OpenElement::NodeElement;
        bool directed = false;
        if (!isNode) {
            directed = current.directed.isEmpty() ? document.directedByDefault
                                                  : current.directed == QLatin1String("true");
        }
        const QString &typeKey = isNode ? nodeTypeKey : edgeTypeKey;
        for (const OpenElement::DataEntry &entry : current.entries) {
            const qsizetype end = entry.end < 0 ? current.text.size() : entry.end;
            valueBudgetUsed += end - entry.start;
            if (valueBudgetUsed > valueFactor * textSeen + valueSlack)
                return false;
            const QStringView value = QStringView(current.text).mid(entry.start, end - entry.start);
            if (entry.key == typeKey) {
                QString typeName = value.toString();
                if (directed)
                    typeName += QLatin1String("_directed");
                typeNames.append(typeName);
            } else {
                if (!name.isEmpty())
                    name += QLatin1String(" | ");
                name += entry.key;
                name += QLatin1Char(':');
                name += value;
            }
        }
        if (isNode) {
            GraphMLNode node;
            node.name = name.isEmpty() ? current.id : name;
            node.typeNames = std::move(typeNames);
            node.listIndex = current.listIndex;
            const size_t slot = size_t(idSlots.slotFor(current.id));
            if (slot >= nodeOfSlot.size())
                nodeOfSlot.resize(slot + 1, -1);
            nodeOfSlot[slot] = int(document.nodes.size());
            document.nodes.append(std::move(node));
        } else {
            GraphMLEdge edge;
            edge.name = name.isEmpty()
                            ? idSlots.idOf(current.sourceSlot) + idSlots.idOf(current.targetSlot)
                            : name;
            edge.typeNames = std::move(typeNames);
            edge.directed = directed;
            edge.listIndex = current.listIndex;
            edge.source = current.sourceSlot;
            edge.target = current.targetSlot;
            document.edges.append(std::move(edge));
        }
        current.reset();
        return true;
    };

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            // Qt bounds the expansion of each entity but not the number of references, so a
            // small entity referenced often enough still blows up: no entity declarations.
            if (!xml.entityDeclarations().isEmpty()
                || xml.text().contains(QLatin1String("<!ENTITY")))
                return fail(QStringLiteral("the document declares entities"));
            break;
        case QXmlStreamReader::StartElement: {
            ++depth;
            if (depth > MaxDepth)
                return fail(
                    QStringLiteral("elements are nested more than %1 levels deep").arg(MaxDepth));
            Role role = Role::Other;
            const QStringView qualifiedName = xml.qualifiedName();
            if (depth == 1) {
                if (qualifiedName != graphmlName)
                    return fail(QStringLiteral("the root element is not named graphml"));
                rootSeen = true;
            } else if (graphDepth == 0) {
                if (qualifiedName == graphName) {
                    if (depth != 2)
                        return fail(
                            QStringLiteral("the first graph element is not a child of the root"));
                    graphDepth = depth;
                    graphOpen = true;
                    const QXmlStreamAttributes attributes = xml.attributes();
                    document.graphName =
                        QStringLiteral("Graph ") + attributes.value(idAttr).toString();
                    document.directedByDefault =
                        attributes.value(QLatin1String("edgedefault")) == QLatin1String("directed");
                }
            } else if (graphOpen) {
                const bool isNode = qualifiedName == nodeName;
                const bool isEdge = !isNode && qualifiedName == edgeName;
                if (isNode || isEdge) {
                    const int listIndex =
                        isNode ? document.nodeItemCount++ : document.edgeItemCount++;
                    if (current.kind == OpenElement::None && depth == graphDepth + 1) {
                        const QXmlStreamAttributes attributes = xml.attributes();
                        current.depth = depth;
                        current.listIndex = listIndex;
                        if (isNode) {
                            current.kind = OpenElement::NodeElement;
                            current.id = attributes.value(idAttr).toString();
                        } else {
                            current.kind = OpenElement::EdgeElement;
                            current.sourceSlot =
                                idSlots.slotFor(attributes.value(QLatin1String("source")));
                            current.targetSlot =
                                idSlots.slotFor(attributes.value(QLatin1String("target")));
                            current.directed =
                                attributes.value(QLatin1String("directed")).toString();
                        }
                    }
                } else if (current.kind != OpenElement::None && qualifiedName == dataName) {
                    OpenElement::DataEntry entry;
                    entry.key = xml.attributes().value(keyAttr).toString();
                    entry.start = current.text.size();
                    current.openEntries.push_back(current.entries.size());
                    current.entries.push_back(std::move(entry));
                    role = Role::DataEntry;
                }
            }
            stack.push_back(role);
            break;
        }
        case QXmlStreamReader::EndElement: {
            if (stack.empty())
                return fail(QStringLiteral("unbalanced end tag"));
            const Role role = stack.back();
            stack.pop_back();
            if (role == Role::DataEntry && !current.openEntries.empty()) {
                current.entries[current.openEntries.back()].end = current.text.size();
                current.openEntries.pop_back();
            }
            if (current.kind != OpenElement::None && depth == current.depth) {
                if (!finishCurrent())
                    return fail(QStringLiteral("nested data texts expand beyond bounds"));
            }
            if (graphOpen && depth == graphDepth)
                graphOpen = false;
            --depth;
            break;
        }
        case QXmlStreamReader::Characters:
            // Text consisting of blanks only is dropped, CDATA sections are kept whole.
            if (!current.openEntries.empty() && !(xml.isWhitespace() && !xml.isCDATA())) {
                const QStringView text = xml.text();
                textSeen += text.size();
                current.text += text;
            }
            break;
        default:
            // Comments, processing instructions and references to undeclared (external)
            // entities contribute nothing.
            break;
        }
    }
    if (xml.hasError()) {
        return fail(QStringLiteral("not well-formed XML at line %1, column %2: %3")
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber())
                        .arg(xml.errorString()));
    }
    if (!rootSeen)
        return fail(QStringLiteral("no root element"));
    if (graphDepth == 0)
        return fail(QStringLiteral("no graph element"));

    nodeOfSlot.resize(size_t(idSlots.size()), -1);
    for (GraphMLEdge &edge : document.edges) {
        edge.source = nodeOfSlot[size_t(edge.source)];
        edge.target = nodeOfSlot[size_t(edge.target)];
    }
    return true;
}

} // namespace Manager
