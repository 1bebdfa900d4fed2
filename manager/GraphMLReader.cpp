#include "manager/GraphMLReader.h"

#include "manager/GzipDevice.h"
#include "manager/IdSlots.h"
#include "manager/RegularFile.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>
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
        // The key as numbered by KeyUses.
        int use = -1;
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
    // The centre of the first yEd "Geometry" element below a node, y pointing up.
    bool hasGeometry = false;
    float geometryX = 0.0f;
    float geometryY = 0.0f;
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
        hasGeometry = false;
        text.truncate(0);
        entries.clear();
        openEntries.clear();
    }
};

// What an element on the open-element stack means to the reader, so that end tags are
// matched by position, not by name.
enum class Role : unsigned char { Other, DataEntry, KeyDeclaration, KeyDefault };

// Shares the repeated values of one attribute (types, categories, flags): each distinct
// value is kept once while values repeat. An attribute whose values turn out mostly
// distinct (names, labels) stops being pooled and its pool is freed, so that pooling never
// costs more than a little while reading.
class ValuePool
{
public:
    QString share(QString value)
    {
        if (!pooling)
            return value;
        ++seen;
        const auto found = values.constFind(value);
        if (found != values.constEnd())
            return *found;
        values.insert(value);
        if (seen >= nextCheck) {
            // More than three in four values distinct so far: not worth a pool.
            if (values.size() * 4 > seen * 3) {
                pooling = false;
                values = QSet<QString>();
            }
            nextCheck *= 2;
        }
        return value;
    }

private:
    QSet<QString> values;
    qint64 seen = 0;
    qint64 nextCheck = 1024;
    bool pooling = true;
};

// The key ids data elements use, numbered in the order they first turn up, apart for nodes
// and for edges (a key may be declared for one of them only); resolved against the key
// declarations once the whole document was read, since a key may be declared after its use.
class KeyUses
{
public:
    int useOf(QStringView id, bool forNodes)
    {
        // Documents mostly use a handful of keys: those are compared without a copy of id.
        std::vector<int> &few = forNodes ? fewNodeUses : fewEdgeUses;
        for (int use : few) {
            if (uses[size_t(use)].id == id)
                return use;
        }
        QHash<QString, int> &index = forNodes ? nodeUses : edgeUses;
        const QString key = id.toString();
        const auto found = index.constFind(key);
        if (found != index.constEnd())
            return found.value();
        const int use = int(uses.size());
        index.insert(key, use);
        if (few.size() < FewUses)
            few.push_back(use);
        uses.push_back({key, forNodes});
        pools.emplace_back();
        return use;
    }

    const QString &idOf(int use) const { return uses[size_t(use)].id; }

    QString share(int use, QString value) { return pools[size_t(use)].share(std::move(value)); }

    // Appends an implicit key for every used id without a declaration, and gives, per use,
    // the index of its key in keys: a declaration of that id that applies to the kind of
    // element first, else any declaration of that id.
    std::vector<int> resolve(QVector<Data::AttributeKey> &keys) const
    {
        QHash<QString, QList<int>> declared;
        for (int i = 0; i < keys.size(); ++i)
            declared[keys.at(i).id].append(i);
        QHash<QString, int> implicitKeys;
        std::vector<int> result(uses.size(), -1);
        for (size_t u = 0; u < uses.size(); ++u) {
            const Use &use = uses[u];
            const auto found = declared.constFind(use.id);
            if (found != declared.constEnd()) {
                int chosen = found.value().constFirst();
                for (int i : found.value()) {
                    if (keys.at(i).appliesTo(use.forNodes)) {
                        chosen = i;
                        break;
                    }
                }
                result[u] = chosen;
                continue;
            }
            auto implicitKey = implicitKeys.constFind(use.id);
            if (implicitKey == implicitKeys.constEnd()) {
                Data::AttributeKey key;
                key.id = use.id;
                key.name = use.id;
                key.type = QStringLiteral("string");
                key.declared = false;
                keys.append(key);
                implicitKey = implicitKeys.insert(use.id, int(keys.size() - 1));
            }
            result[u] = implicitKey.value();
        }
        return result;
    }

private:
    struct Use
    {
        QString id;
        bool forNodes;
    };
    static constexpr size_t FewUses = 16;
    QHash<QString, int> nodeUses;
    QHash<QString, int> edgeUses;
    std::vector<int> fewNodeUses;
    std::vector<int> fewEdgeUses;
    std::vector<Use> uses;
    std::vector<ValuePool> pools;
};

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

    // A gzip-compressed document is read through its uncompressed bytes, so every check
    // below measures the document itself.
    std::unique_ptr<GzipDevice> inflated;
    if (GzipDevice::isGzip(device)) {
        inflated = std::make_unique<GzipDevice>(device, MaxInflatedBytes);
        if (!inflated->open(QIODevice::ReadOnly))
            return fail(QStringLiteral("the compressed input cannot be read"));
        device = inflated.get();
    }

    QXmlStreamReader xml(device);
    xml.setNamespaceProcessing(false);

    const QLatin1String graphmlName("graphml");
    const QLatin1String graphName("graph");
    const QLatin1String nodeName("node");
    const QLatin1String edgeName("edge");
    const QLatin1String dataName("data");
    const QLatin1String idAttr("id");
    const QLatin1String keyAttr("key");
    const QLatin1String keyName("key");
    const QLatin1String defaultName("default");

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
    KeyUses keyUses;
    // Text of the default value of the key declaration being read is collected while set.
    bool inKeyDefault = false;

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
        QVector<Data::DataValue> data;
        if (!current.entries.empty())
            data.reserve(qsizetype(current.entries.size()));
        for (const OpenElement::DataEntry &entry : current.entries) {
            const qsizetype end = entry.end < 0 ? current.text.size() : entry.end;
            valueBudgetUsed += end - entry.start;
            if (valueBudgetUsed > valueFactor * textSeen + valueSlack)
                return false;
            const QStringView value = QStringView(current.text).mid(entry.start, end - entry.start);
            data.append({entry.use, keyUses.share(entry.use, value.toString())});
            if (entry.key == typeKey) {
                QString typeName = data.constLast().value;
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
            const size_t slot = size_t(idSlots.slotFor(current.id));
            // The id kept by the slots, so that the node's id, its name when it has no
            // data, and the slots share one string.
            const QString &id = idSlots.idOf(int(slot));
            node.name = name.isEmpty() ? id : name;
            node.typeNames = std::move(typeNames);
            node.listIndex = current.listIndex;
            if (slot >= nodeOfSlot.size())
                nodeOfSlot.resize(slot + 1, -1);
            nodeOfSlot[slot] = int(document.nodes.size());
            document.appendNode(std::move(node), id, std::move(data));
            if (current.hasGeometry)
                document.setNodeGeometry(document.nodes.size() - 1,
                                         QPointF(current.geometryX, current.geometryY));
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
            document.appendEdge(std::move(edge), current.id, std::move(data));
        }
        current.reset();
        return true;
    };

    // The stream reader asks a device for more as long as the device does not say it is at
    // its end; one that has nothing left and still says so would be asked forever.
    bool inputEnded = false;
    while (!inputEnded && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::Invalid:
            // A device that can still deliver (a stream whose next chunk is on its way) gets
            // a second to do so; otherwise the document ends here, cut short.
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                inputEnded = !(device->isSequential() && device->waitForReadyRead(MoreInputWaitMs)
                               && device->bytesAvailable() > 0);
            break;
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
            } else if (depth == 2 && qualifiedName == keyName) {
                const QXmlStreamAttributes attributes = xml.attributes();
                Data::AttributeKey key;
                key.id = attributes.value(idAttr).toString();
                key.forWhat = attributes.value(QLatin1String("for")).toString();
                key.name = attributes.value(QLatin1String("attr.name")).toString();
                if (key.name.isEmpty())
                    key.name = key.id;
                key.type = attributes.value(QLatin1String("attr.type")).toString();
                if (key.type.isEmpty())
                    key.type = QStringLiteral("string");
                document.keys.append(key);
                role = Role::KeyDeclaration;
            } else if (depth == 3 && !stack.empty() && stack.back() == Role::KeyDeclaration
                       && qualifiedName == defaultName) {
                Data::AttributeKey &key = document.keys.last();
                key.hasDefault = true;
                inKeyDefault = true;
                role = Role::KeyDefault;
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
                            current.id = attributes.value(idAttr).toString();
                            current.sourceSlot =
                                idSlots.slotFor(attributes.value(QLatin1String("source")));
                            current.targetSlot =
                                idSlots.slotFor(attributes.value(QLatin1String("target")));
                            current.directed =
                                attributes.value(QLatin1String("directed")).toString();
                        }
                    }
                } else if (current.kind == OpenElement::NodeElement && !current.hasGeometry
                           && qualifiedName.endsWith(QLatin1String(":Geometry"))) {
                    // yEd keeps a node's box (corner and size, y pointing down) in an
                    // element of its own below the node's data.
                    const QXmlStreamAttributes attributes = xml.attributes();
                    bool ok[4] = {false, false, false, false};
                    const double x = attributes.value(QLatin1String("x")).toDouble(&ok[0]);
                    const double y = attributes.value(QLatin1String("y")).toDouble(&ok[1]);
                    double width = attributes.value(QLatin1String("width")).toDouble(&ok[2]);
                    double height = attributes.value(QLatin1String("height")).toDouble(&ok[3]);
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
                } else if (current.kind != OpenElement::None && qualifiedName == dataName) {
                    OpenElement::DataEntry entry;
                    entry.use = keyUses.useOf(xml.attributes().value(keyAttr),
                                              current.kind == OpenElement::NodeElement);
                    // One string per distinct key, shared by its data elements.
                    entry.key = keyUses.idOf(entry.use);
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
            if (role == Role::KeyDefault)
                inKeyDefault = false;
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
            } else if (inKeyDefault && !(xml.isWhitespace() && !xml.isCDATA())) {
                document.keys.last().defaultValue += xml.text();
            }
            break;
        default:
            // Comments, processing instructions and references to undeclared (external)
            // entities contribute nothing.
            break;
        }
    }
    if (inflated && !inflated->failure().isEmpty())
        return fail(inflated->failure());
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

    const std::vector<int> keyOfUse = keyUses.resolve(document.keys);
    document.renumberKeys(keyOfUse);

    nodeOfSlot.resize(size_t(idSlots.size()), -1);
    for (GraphMLEdge &edge : document.edges) {
        edge.source = nodeOfSlot[size_t(edge.source)];
        edge.target = nodeOfSlot[size_t(edge.target)];
    }
    return true;
}

} // namespace Manager
