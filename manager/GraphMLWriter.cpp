/*
 * Turns a graph into GraphML in two stages: everything the file's head or cross-references depend
 * on is settled first, then the XML is streamed once. The first stage fixes the key table, gives
 * each node to be written a unique id and counts directed edges to choose the default direction.
 * The second declares the keys, then writes nodes, then edges, with a merger per element that
 * replaces stale data in place and appends what was lacking. The file variant wraps this in a save
 * file that is committed only after the whole document was written.
 */
#include "manager/GraphMLWriter.h"

#include "app/ConfigStore.h"
#include "data/AttributeKey.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"

#include <QDebug>
#include <QFileDevice>
#include <QHash>
#include <QIODevice>
#include <QSaveFile>
#include <QSet>
#include <QVector>
#include <QXmlStreamWriter>

#include <cmath>

namespace Manager {

// These serve as attribute names for nodes and edges alike. A newly made node key also uses the
// name as its id, while new edge colour and meta keys get separate ids, since ids must differ
// within a file.
const QString GraphMLWriter::FixedKey = QStringLiteral("graph3d.fixed");
const QString GraphMLWriter::ColorKey = QStringLiteral("graph3d.color");
const QString GraphMLWriter::MetaKey = QStringLiteral("graph3d.meta");

namespace {

// Nine significant digits are enough to read any float back to the same value: 0.1f becomes
// 0.100000001. NaN and infinities become 0, so a reader always finds a plain number.
QString number(float value)
{
    return QString::number(double(std::isfinite(value) ? value : 0.0f), 'g', 9);
}

// Red, green, blue and alpha in that order without spaces: (1, 0.5, 0, 1) gives "1,0.5,0,1".
QString colorText(const osg::Vec4f &color)
{
    return number(color.r()) + QLatin1Char(',') + number(color.g()) + QLatin1Char(',')
           + number(color.b()) + QLatin1Char(',') + number(color.a());
}

// Whether an element's colour goes into the file: when it is not its type's colour, which
// the reader gives it anyway, or when the user gave the type that colour (the reader gives
// the type its own colour again).
bool colorKept(const osg::Vec4f &color, const Data::Type *type)
{
    // type must not be null, so callers test it first. The comparison is exact: the smallest
    // difference in one component counts as a colour of its own.
    return type->isSettingsColorChanged() || color != type->getSettingsColor();
}

// The keys a file gets: the graph's own, in their order, then those the writer needs and
// the graph lacks; and which of them carry the type, the positions and the view's state.
struct KeyPlan
{
    // Data values refer to keys by their index here. The graph's own keys therefore stay in front
    // in their order, and new ones are only appended; inserting or sorting would attach data to
    // the wrong key.
    QVector<Data::AttributeKey> keys;
    // In all these fields -1 means the key is not part of this file; ElementWriter skips negative
    // indexes.
    int nodeType = -1;
    int edgeType = -1;
    int position[3] = {-1, -1, -1};
    int fixed = -1;
    int nodeColor = -1;
    int edgeColor = -1;
    int nodeMeta = -1;
    int edgeMeta = -1;

    bool hasId(const QString &id) const
    {
        for (const Data::AttributeKey &key : keys) {
            if (key.id == id)
                return true;
        }
        return false;
    }

    int add(const QString &id, const QString &name, const QString &forWhat, const QString &type)
    {
        // Only the id is made unique, the attribute name stays as asked. With "x" and "x_2" taken,
        // the new key gets "x_3".
        QString unique = id;
        for (int n = 2; hasId(unique); ++n)
            unique = id + QLatin1Char('_') + QString::number(n);
        Data::AttributeKey key;
        key.id = unique;
        key.forWhat = forWhat;
        key.name = name;
        key.type = type;
        keys.append(key);
        return int(keys.size() - 1);
    }

    // The key named name (attribute name first, then id, as the reader looks them up) that
    // applies to nodes and/or edges as asked; a new one (with the id id, name when empty)
    // when there is none.
    int ensure(const QString &name, bool nodes, bool edges, const QString &type,
               const QString &id = QString())
    {
        // All names are tried before any id. With key "x" named "lon" and key "d0" named "X",
        // asking for "x" gives "d0". Names match in any case, ids only exactly.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < keys.size(); ++i) {
                const Data::AttributeKey &key = keys.at(i);
                const bool named =
                    pass == 0 ? key.name.compare(name, Qt::CaseInsensitive) == 0 : key.id == name;
                // A key of the right name for the wrong kind of element is passed over. If "x" is
                // declared for edges only, asking for it for nodes ends in a new key "x_2" that is
                // still named "x".
                if (named && (!nodes || key.appliesTo(true)) && (!edges || key.appliesTo(false)))
                    return i;
            }
        }
        const QString forWhat = nodes && edges ? QStringLiteral("all")
                                : nodes        ? QStringLiteral("node")
                                               : QStringLiteral("edge");
        return add(id.isEmpty() ? name : id, name, forWhat, type);
    }

    // The key whose id is id (the reader finds types by the data's key id alone).
    int ensureId(const QString &id, const QString &forWhat)
    {
        // forWhat matters only for a key made here; an existing key with this id is taken as it
        // was declared.
        for (int i = 0; i < keys.size(); ++i) {
            if (keys.at(i).id == id)
                return i;
        }
        return add(id, id, forWhat, QStringLiteral("string"));
    }
};

// The data of one element: its own in document order with the writer's keys given their
// current values where they stood, then the writer's keys it did not have yet.
class ElementWriter
{
public:
    // Keeps references to the stream and the plan, so both must outlive it. Each node or edge
    // needs a new object, because the values set for one would otherwise carry over to the next.
    ElementWriter(QXmlStreamWriter &xmlValue, const KeyPlan &planValue)
        : xml(xmlValue)
        , plan(planValue)
    {}

    // value null: nothing is written for key (an old value of it is dropped).
    void set(int key, const QString &value)
    {
        // A null value is stored too: its presence is what makes write() drop the old data instead
        // of copying it. Setting a key again replaces the earlier value.
        if (key >= 0)
            own.insert(key, value);
    }

    void write(const QVector<Data::DataValue> &data, const QVector<int> &ownOrder)
    {
        // The writer's keys already dealt with, whether written or dropped, so that none of them
        // appears twice in an element.
        QSet<int> written;
        for (const Data::DataValue &item : data) {
            // An index outside the table has no declared key whose id could be written.
            if (item.key < 0 || item.key >= plan.keys.size())
                continue;
            auto found = own.constFind(item.key);
            // Data under keys that were not set is copied as it is, repeated entries included.
            if (found == own.constEnd()) {
                writeData(item.key, item.value);
            } else if (!written.contains(item.key)) {
                // The first entry takes the current value and later ones with the same key vanish.
                // With x set to 5, the data x=1, label=a, x=2 becomes x=5, label=a.
                written.insert(item.key);
                if (!found.value().isNull())
                    writeData(item.key, found.value());
            }
        }
        // Only keys listed in ownOrder are appended. One that was set but left out of the list is
        // written just where the element already had it, which is how default types are handled.
        for (int key : ownOrder) {
            if (key < 0 || written.contains(key))
                continue;
            // Two roles can share one key, for instance when a position attribute is named twice;
            // it is still written once, with the value set last.
            written.insert(key);
            const QString value = own.value(key);
            if (!value.isNull())
                writeData(key, value);
        }
    }

private:
    void writeData(int key, const QString &value)
    {
        xml.writeStartElement(QStringLiteral("data"));
        xml.writeAttribute(QStringLiteral("key"), plan.keys.at(key).id);
        xml.writeCharacters(value);
        xml.writeEndElement();
    }

    QXmlStreamWriter &xml;
    const KeyPlan &plan;
    QHash<int, QString> own;
};

} // namespace

GraphMLWriter::GraphMLWriter(const QString &nodeTypeKeyValue, const QString &edgeTypeKeyValue)
    : nodeTypeKey(nodeTypeKeyValue.isEmpty() ? QStringLiteral("type") : nodeTypeKeyValue)
    , edgeTypeKey(edgeTypeKeyValue.isEmpty() ? QStringLiteral("type") : edgeTypeKeyValue)
{}

GraphMLWriter GraphMLWriter::fromConfig()
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    GraphMLWriter writer(config->getValue(QStringLiteral("GraphMLParser.nodeTypeAttribute")),
                         config->getValue(QStringLiteral("GraphMLParser.edgeTypeAttribute")));
    const QStringList names = config->getValue(QStringLiteral("GraphMLParser.positionAttributes"))
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Spaces around names are removed and blank entries ignored: "lon, lat, " gives "lon" and
    // "lat", and write() supplies the third.
    for (const QString &name : names) {
        if (!name.trimmed().isEmpty())
            writer.options.positionAttributes.append(name.trimmed());
    }
    return writer;
}

// The device must already be open and is left open. Output goes straight to it, so after a failure
// it may hold part of a document; writeFile() keeps such a part from replacing the old file.
bool GraphMLWriter::write(const Data::Graph *graph, QIODevice *device) const
{
    if (!graph || !device || !device->isWritable()) {
        qDebug() << "[Manager::GraphMLWriter::write] No graph or no writable output.";
        return false;
    }
    const bool viewState = options.viewState;
    const QString directedSuffix = QStringLiteral("_directed");

    KeyPlan plan;
    // A copy: keys added for the file do not change the graph.
    plan.keys = graph->getAttributeKeys();
    // When both types use the same key name, this call makes a missing key for "all" and the next
    // call finds it, so both roles end up with one index.
    plan.nodeType = plan.ensureId(nodeTypeKey, nodeTypeKey == edgeTypeKey ? QStringLiteral("all")
                                                                          : QStringLiteral("node"));
    plan.edgeType = plan.ensureId(edgeTypeKey, QStringLiteral("edge"));
    QStringList positionNames = options.positionAttributes;
    const QStringList defaults{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    // Missing names are filled by place, not from the start: "lon" and "lat" are followed by "z".
    // Names after the third are not used.
    for (qsizetype i = positionNames.size(); i < 3; ++i)
        positionNames.append(defaults.at(i));
    for (int i = 0; i < 3; ++i)
        plan.position[i] = plan.ensure(positionNames.at(i), true, false, QStringLiteral("double"));
    const QVector<int> nodeOrder0{plan.nodeType, plan.position[0], plan.position[1],
                                  plan.position[2]};
    if (viewState) {
        plan.fixed = plan.ensure(FixedKey, true, false, QStringLiteral("boolean"));
        // Keys of their own for nodes and for edges: some readers (igraph) ignore keys
        // "for" all.
        plan.nodeColor = plan.ensure(ColorKey, true, false, QStringLiteral("string"));
        plan.edgeColor = plan.ensure(ColorKey, false, true, QStringLiteral("string"),
                                     QStringLiteral("graph3d.edge.color"));
        plan.nodeMeta = plan.ensure(MetaKey, true, false, QStringLiteral("boolean"));
        plan.edgeMeta = plan.ensure(MetaKey, false, true, QStringLiteral("boolean"),
                                    QStringLiteral("graph3d.edge.meta"));
    }
    // Without view state the three added indexes are still -1, and ElementWriter passes over them.
    QVector<int> nodeOrder = nodeOrder0;
    nodeOrder << plan.fixed << plan.nodeColor << plan.nodeMeta;
    const QVector<int> edgeOrder{plan.edgeType, plan.edgeColor, plan.edgeMeta};

    float scale = 1.0f;
    if (options.positions == Positions::Drawn) {
        scale = App::toFiniteFloat(App::ConfigStore::getInstance()->getValue(
            QStringLiteral("Viewer.Display.NodeDistanceScale")));
    }

    // Every node's id in the file: its own, else its name, else one made from its number;
    // never one an earlier node took.
    QHash<const Data::Node *, QString> ids;
    // Shared by ordinary and meta nodes, as edges refer to both by id alone. Ordinary nodes are
    // handled first, so a clash between the two changes the meta node's id.
    QSet<QString> taken;
    auto assignIds = [&](const Data::Graph::NodeMap &map) {
        for (const osg::ref_ptr<Data::Node> &node : map) {
            QString id = node->getGraphMLId();
            if (id.isEmpty())
                id = node->getName();
            if (id.isEmpty() || taken.contains(id)) {
                // If a second node called "A" has the number 7, it becomes "n7", or "n7_2" when
                // that is taken as well.
                const QString base = QLatin1Char('n') + QString::number(node->getId());
                id = base;
                for (int n = 2; taken.contains(id); ++n)
                    id = base + QLatin1Char('_') + QString::number(n);
            }
            taken.insert(id);
            ids.insert(node.get(), id);
        }
    };
    assignIds(*graph->getNodes());
    if (viewState)
        assignIds(*graph->getMetaNodes());

    // An edge can be written only if both its ends are in the file. Without view state this leaves
    // out edges that touch a meta node. Counting and writing must use this same test, or the
    // default direction would be based on edges the file lacks.
    auto writable = [&](const Data::Edge *edge) {
        return edge->getSrcNode() && edge->getDstNode() && ids.contains(edge->getSrcNode().get())
               && ids.contains(edge->getDstNode().get());
    };
    // Directed by default when every edge is: tools that read GraphML into a directed or an
    // undirected graph then need no per-edge direction.
    int edgeCount = 0;
    int directedCount = 0;
    auto countEdges = [&](const Data::Graph::EdgeMap &map) {
        for (const osg::ref_ptr<Data::Edge> &edge : map) {
            if (!writable(edge.get()))
                continue;
            ++edgeCount;
            if (edge->isOriented())
                ++directedCount;
        }
    };
    countEdges(*graph->getEdges());
    if (viewState)
        countEdges(*graph->getMetaEdges());
    // With 3 of 3 edges directed the default is "directed" and no edge needs an attribute; with 2
    // of 3 it is "undirected" and those two say directed="true". A graph with no edges to write
    // counts as undirected.
    const bool directedDefault = edgeCount > 0 && directedCount == edgeCount;

    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("graphml"));
    xml.writeDefaultNamespace(QStringLiteral("http://graphml.graphdrawing.org/xmlns"));
    // From here on the plan must not grow: a key added later would be used by data without having
    // been declared.
    for (const Data::AttributeKey &key : std::as_const(plan.keys)) {
        xml.writeStartElement(QStringLiteral("key"));
        xml.writeAttribute(QStringLiteral("id"), key.id);
        // GraphML's default, spelt out: some readers (igraph) insist on the attribute.
        xml.writeAttribute(QStringLiteral("for"),
                           key.forWhat.isEmpty() ? QStringLiteral("all") : key.forWhat);
        xml.writeAttribute(QStringLiteral("attr.name"), key.name.isEmpty() ? key.id : key.name);
        xml.writeAttribute(QStringLiteral("attr.type"),
                           key.type.isEmpty() ? QStringLiteral("string") : key.type);
        if (key.hasDefault)
            xml.writeTextElement(QStringLiteral("default"), key.defaultValue);
        xml.writeEndElement();
    }

    QString graphId = graph->getName();
    // Drops the six characters of the prefix, so "Graph 12" is written as id "12".
    if (graphId.startsWith(QLatin1String("Graph ")))
        graphId = graphId.mid(6);
    xml.writeStartElement(QStringLiteral("graph"));
    xml.writeAttribute(QStringLiteral("id"), graphId);
    xml.writeAttribute(QStringLiteral("edgedefault"),
                       directedDefault ? QStringLiteral("directed") : QStringLiteral("undirected"));

    auto writeNodes = [&](const Data::Graph::NodeMap &map, bool meta) {
        for (const osg::ref_ptr<Data::Node> &node : map) {
            // The layout position also stands in when the drawn one is asked for but the scale is
            // zero, negative or not finite. Otherwise dividing undoes the scale: drawn at (10, 0,
            // 4) with scale 2 gives (5, 0, 2).
            osg::Vec3f position = node->getTargetPosition();
            if (options.positions == Positions::Drawn && scale > 0.0f && std::isfinite(scale))
                position = node->getCurrentPosition() / scale;
            xml.writeStartElement(QStringLiteral("node"));
            xml.writeAttribute(QStringLiteral("id"), ids.value(node.get()));
            ElementWriter data(xml, plan);
            const Data::Type *type = node->getType();
            // A meta node gets a null type, which removes any type data it had. An ordinary node
            // without a type is treated like one of type "node".
            if (!meta && type && type->getName() != QLatin1String("node"))
                data.set(plan.nodeType, type->getName());
            else
                data.set(plan.nodeType, meta ? QString() : QStringLiteral("node"));
            data.set(plan.position[0], number(position.x()));
            data.set(plan.position[1], number(position.y()));
            data.set(plan.position[2], number(position.z()));
            if (viewState) {
                // False is expressed by leaving the flag out; the null also removes a "true" left
                // in the node's data from an earlier read.
                data.set(plan.fixed, node->isFixed() ? QStringLiteral("true") : QString());
                data.set(plan.nodeColor, type && colorKept(node->getColor(), type)
                                             ? colorText(node->getColor())
                                             : QString());
                data.set(plan.nodeMeta, meta ? QStringLiteral("true") : QString());
            }
            // The default type goes where the node had its type data only.
            QVector<int> order = nodeOrder;
            if (!meta && (!type || type->getName() == QLatin1String("node")))
                order.removeAll(plan.nodeType);
            data.write(node->getData(), order);
            xml.writeEndElement();
        }
    };
    writeNodes(*graph->getNodes(), false);
    if (viewState)
        writeNodes(*graph->getMetaNodes(), true);

    auto writeEdges = [&](const Data::Graph::EdgeMap &map, bool meta) {
        for (const osg::ref_ptr<Data::Edge> &edge : map) {
            if (!writable(edge.get()))
                continue;
            xml.writeStartElement(QStringLiteral("edge"));
            const QString id = edge->getGraphMLId();
            // An edge may go without an id, since nothing else in the file refers to it, whereas a
            // node needs one for its edges.
            if (!id.isEmpty())
                xml.writeAttribute(QStringLiteral("id"), id);
            xml.writeAttribute(QStringLiteral("source"), ids.value(edge->getSrcNode().get()));
            xml.writeAttribute(QStringLiteral("target"), ids.value(edge->getDstNode().get()));
            if (edge->isOriented() != directedDefault) {
                xml.writeAttribute(QStringLiteral("directed"), edge->isOriented()
                                                                   ? QStringLiteral("true")
                                                                   : QStringLiteral("false"));
            }
            ElementWriter data(xml, plan);
            const Data::Type *type = edge->getType();
            QString typeName = type && !meta ? type->getName() : QString();
            // Decided before the suffix is cut: an oriented edge of type "edge_directed" is
            // shortened to "edge" but does not count as default, so its type is still written.
            const bool defaultType = typeName.isNull() || typeName == QLatin1String("edge");
            // The reader appends the suffix to a directed edge's type again.
            if (edge->isOriented() && typeName.endsWith(directedSuffix))
                typeName.chop(directedSuffix.size());
            data.set(plan.edgeType, meta ? QString() : typeName);
            if (viewState) {
                data.set(plan.edgeColor, type && colorKept(edge->getEdgeColor(), type)
                                             ? colorText(edge->getEdgeColor())
                                             : QString());
                data.set(plan.edgeMeta, meta ? QStringLiteral("true") : QString());
            }
            QVector<int> order = edgeOrder;
            // As with nodes, the type "edge" only replaces type data the edge already had. Without
            // a type, or for a meta edge, the value is null and such data is dropped.
            if (defaultType)
                order.removeAll(plan.edgeType);
            data.write(edge->getData(), order);
            xml.writeEndElement();
        }
    };
    writeEdges(*graph->getEdges(), false);
    if (viewState)
        writeEdges(*graph->getMetaEdges(), true);

    xml.writeEndElement(); // graph
    xml.writeEndElement(); // graphml
    xml.writeEndDocument();
    // A file holds back what it was given until it is flushed: a full disk shows only then.
    auto *file = qobject_cast<QFileDevice *>(device);
    if (xml.hasError() || (file && !file->flush())) {
        qDebug() << "[Manager::GraphMLWriter::write] Could not write:" << device->errorString();
        return false;
    }
    return true;
}

bool GraphMLWriter::writeFile(const Data::Graph *graph, const QString &fileName,
                              QString *error) const
{
    // Always returns false, so each failing step can report its reason and leave in one statement.
    auto fail = [&](const QString &why) {
        qDebug() << "[Manager::GraphMLWriter::writeFile] Could not write" << fileName << ":" << why;
        if (error)
            *error = why;
        return false;
    };
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (!write(graph, &file)) {
        // write() can fail without a file error, for example on a null graph, hence the general
        // text. The reason is taken before the writing is cancelled.
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                 : QStringLiteral("write error");
        // Marks the temporary file to be discarded; the existing file under this name stays
        // untouched.
        file.cancelWriting();
        return fail(why);
    }
    // commit() flushes, syncs the temporary file to disk and renames it over the old one.
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace Manager
