#include "manager/GraphMLWriter.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"

#include <QDebug>
#include <QIODevice>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace Manager {

namespace {

QString nodeKeyId(qlonglong id)
{
    return QLatin1Char('n') + QString::number(id);
}

QString number(float value)
{
    return QString::number(double(value), 'g', 9);
}

void writeData(QXmlStreamWriter &xml, const QString &key, const QString &value)
{
    xml.writeStartElement(QStringLiteral("data"));
    xml.writeAttribute(QStringLiteral("key"), key);
    xml.writeCharacters(value);
    xml.writeEndElement();
}

void writeKey(QXmlStreamWriter &xml, const QString &id, const QString &forWhat, const QString &type)
{
    xml.writeStartElement(QStringLiteral("key"));
    xml.writeAttribute(QStringLiteral("id"), id);
    xml.writeAttribute(QStringLiteral("for"), forWhat);
    xml.writeAttribute(QStringLiteral("attr.name"), id);
    xml.writeAttribute(QStringLiteral("attr.type"), type);
    xml.writeEndElement();
}

} // namespace

GraphMLWriter::GraphMLWriter(const QString &nodeTypeKeyValue, const QString &edgeTypeKeyValue)
    : nodeTypeKey(nodeTypeKeyValue.isEmpty() ? QStringLiteral("type") : nodeTypeKeyValue)
    , edgeTypeKey(edgeTypeKeyValue.isEmpty() ? QStringLiteral("type") : edgeTypeKeyValue)
{}

bool GraphMLWriter::write(const Data::Graph *graph, QIODevice *device) const
{
    if (!graph || !device || !device->isWritable()) {
        qDebug() << "[Manager::GraphMLWriter::write] No graph or no writable output.";
        return false;
    }
    // Names go under "name" unless a type key already is "name".
    const QString name =
        nodeTypeKey == QLatin1String("name") || edgeTypeKey == QLatin1String("name")
            ? QStringLiteral("elementName")
            : QStringLiteral("name");
    const QString string = QStringLiteral("string");
    const QString directedSuffix = QStringLiteral("_directed");

    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("graphml"));
    xml.writeDefaultNamespace(QStringLiteral("http://graphml.graphdrawing.org/xmlns"));
    writeKey(xml, name, QStringLiteral("all"), string);
    writeKey(xml, nodeTypeKey,
             nodeTypeKey == edgeTypeKey ? QStringLiteral("all") : QStringLiteral("node"), string);
    if (edgeTypeKey != nodeTypeKey)
        writeKey(xml, edgeTypeKey, QStringLiteral("edge"), string);
    for (const char *axis : {"x", "y", "z"})
        writeKey(xml, QLatin1String(axis), QStringLiteral("node"), QStringLiteral("float"));

    xml.writeStartElement(QStringLiteral("graph"));
    xml.writeAttribute(QStringLiteral("id"), graph->getName());
    xml.writeAttribute(QStringLiteral("edgedefault"), QStringLiteral("undirected"));
    for (auto it = graph->getNodes()->constBegin(); it != graph->getNodes()->constEnd(); ++it) {
        const Data::Node *node = it.value().get();
        const osg::Vec3f position = node->getTargetPosition();
        xml.writeStartElement(QStringLiteral("node"));
        xml.writeAttribute(QStringLiteral("id"), nodeKeyId(node->getId()));
        writeData(xml, name, node->getName());
        if (node->getType())
            writeData(xml, nodeTypeKey, node->getType()->getName());
        writeData(xml, QStringLiteral("x"), number(position.x()));
        writeData(xml, QStringLiteral("y"), number(position.y()));
        writeData(xml, QStringLiteral("z"), number(position.z()));
        xml.writeEndElement();
    }
    for (auto it = graph->getEdges()->constBegin(); it != graph->getEdges()->constEnd(); ++it) {
        const Data::Edge *edge = it.value().get();
        if (!edge->getSrcNode() || !edge->getDstNode())
            continue;
        xml.writeStartElement(QStringLiteral("edge"));
        xml.writeAttribute(QStringLiteral("id"), QLatin1Char('e') + QString::number(edge->getId()));
        xml.writeAttribute(QStringLiteral("source"), nodeKeyId(edge->getSrcNode()->getId()));
        xml.writeAttribute(QStringLiteral("target"), nodeKeyId(edge->getDstNode()->getId()));
        xml.writeAttribute(QStringLiteral("directed"),
                           edge->isOriented() ? QStringLiteral("true") : QStringLiteral("false"));
        writeData(xml, name, edge->getName());
        // Edges of the default type need no type data: the reader gives them that type.
        if (edge->getType() && edge->getType()->getName() != QLatin1String("edge")) {
            QString typeName = edge->getType()->getName();
            // The reader appends the suffix to a directed edge's type again.
            if (edge->isOriented() && typeName.endsWith(directedSuffix))
                typeName.chop(directedSuffix.size());
            writeData(xml, edgeTypeKey, typeName);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement(); // graph
    xml.writeEndElement(); // graphml
    xml.writeEndDocument();
    if (xml.hasError()) {
        qDebug() << "[Manager::GraphMLWriter::write] Could not write:" << device->errorString();
        return false;
    }
    return true;
}

bool GraphMLWriter::writeFile(const Data::Graph *graph, const QString &fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "[Manager::GraphMLWriter::writeFile] Could not open" << fileName << ":"
                 << file.errorString();
        return false;
    }
    if (!write(graph, &file))
        return false;
    if (!file.commit()) {
        qDebug() << "[Manager::GraphMLWriter::writeFile] Could not write" << fileName << ":"
                 << file.errorString();
        return false;
    }
    return true;
}

} // namespace Manager
