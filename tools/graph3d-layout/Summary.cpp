/*
 * Turns GraphML files into graphs and graphs into a JSON description or GraphML again, for a
 * command line tool. Settings go into the shared ConfigStore first, since the writer is configured
 * from it. Loading yields a result that owns its graph; describing reads that result without
 * changing it, with small helpers building the nested arrays for colours, attributes and data.
 */
#include "tools/graph3d-layout/Summary.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "manager/GraphMLLoader.h"
#include "manager/GraphMLWriter.h"

#include <QFile>
#include <QJsonArray>

#include <cstdio>

namespace Tools {

namespace {

// Limits the node and edge lists in describe; the counts there still cover the whole graph.
constexpr int ListedElements = 5;

// Gives four numbers in the order R, G, B, A. The settings hold text, and a missing one is passed
// on as an empty string, so the array keeps its length.
QJsonArray colourOf(const Data::Type *type)
{
    const QMap<QString, QString> *settings = type->getSettings();
    QJsonArray colour;
    for (const char *key : {"color.R", "color.G", "color.B", "color.A"})
        colour.append(double(App::toFiniteFloat(settings->value(QLatin1String(key)))));
    return colour;
}

// The data pairs of an element: key id, attribute name and value, in document order.
QJsonArray dataOf(const Data::Graph *graph, const QVector<Data::DataValue> &data)
{
    const QVector<Data::AttributeKey> &keys = graph->getAttributeKeys();
    QJsonArray pairs;
    for (const Data::DataValue &value : data) {
        // The key is an index into the graph's attribute keys. A value whose index is out of range
        // is still listed, with an empty id and name, so no data is dropped from the summary.
        const bool known = value.key >= 0 && value.key < keys.size();
        pairs.append(
            QJsonObject{{QStringLiteral("key"), known ? keys.at(value.key).id : QString()},
                        {QStringLiteral("name"), known ? keys.at(value.key).name : QString()},
                        {QStringLiteral("value"), value.value}});
    }
    return pairs;
}

// The "default" member appears just for keys that have one, which keeps an empty default apart
// from none.
QJsonArray attributesOf(const Data::Graph *graph)
{
    QJsonArray attributes;
    for (const Data::AttributeKey &key : graph->getAttributeKeys()) {
        QJsonObject attribute{{QStringLiteral("id"), key.id},
                              {QStringLiteral("for"), key.forWhat},
                              {QStringLiteral("name"), key.name},
                              {QStringLiteral("type"), key.type},
                              {QStringLiteral("declared"), key.declared}};
        if (key.hasDefault)
            attribute.insert(QStringLiteral("default"), key.defaultValue);
        attributes.append(attribute);
    }
    return attributes;
}

} // namespace

// Splits at the first "=", so "A=b=c" sets A to "b=c" and "A=" sets A to an empty value. Both "A"
// (index -1) and "=b" (index 0) are refused.
bool Summary::applySettings(const QStringList &assignments)
{
    // Everything is parsed before the first setValue call; a bad last assignment therefore leaves
    // the store as it was. The settings are then applied in the order given, so for a repeated key
    // the last one is set last.
    QList<QPair<QString, QString>> parsed;
    for (const QString &assignment : assignments) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            std::fprintf(stderr, "graph3d-layout: --set needs KEY=VALUE, got \"%s\"\n",
                         qPrintable(assignment));
            return false;
        }
        parsed.append({assignment.left(equals), assignment.mid(equals + 1)});
    }
    App::ConfigStore *config = App::ConfigStore::getInstance();
    for (const auto &setting : parsed)
        config->setValue(setting.first, setting.second);
    return true;
}

// The loader asks for its graph through the callback, passing the name. The result keeps ownership
// and the loader fills the graph through a plain pointer, which is why the lambda captures the
// result by reference.
Summary::Loaded Summary::load(const QString &fileName)
{
    Loaded loaded;
    QFile file(fileName);
    const Manager::GraphMLLoadResult result =
        Manager::GraphMLLoader::load(&file, [&loaded](const QString &name) {
            loaded.graph.reset(Manager::GraphMLLoader::createLocalGraph(name));
            return loaded.graph.get();
        });
    // Acceptance also needs a graph, so callers may use the graph of an accepted result without a
    // null check.
    loaded.accepted = result.accepted && loaded.graph;
    loaded.error = result.error;
    loaded.graphName = result.graphName;
    loaded.skippedEdges = result.skippedEdges;
    return loaded;
}

// Builds the summary in one pass over the edges for the directed count and one pass for each list.
// The order of insertion has no effect on the output, as QJsonObject sorts its members by key.
QJsonObject Summary::describe(const Loaded &loaded)
{
    QJsonObject summary;
    summary.insert(QStringLiteral("accepted"), loaded.accepted);
    if (!loaded.accepted || !loaded.graph) {
        summary.insert(QStringLiteral("error"), loaded.error);
        return summary;
    }
    const Data::Graph *graph = loaded.graph.get();
    int directed = 0;
    for (const auto &edge : *graph->getEdges()) {
        if (edge->isOriented())
            ++directed;
    }
    summary.insert(QStringLiteral("graph_name"), loaded.graphName);
    // QJsonValue has no constructor for every integer type; the cast to qint64 picks one without
    // ambiguity.
    summary.insert(QStringLiteral("node_count"), qint64(graph->getNodes()->size()));
    summary.insert(QStringLiteral("edge_count"), qint64(graph->getEdges()->size()));
    summary.insert(QStringLiteral("skipped_edges"), loaded.skippedEdges);
    summary.insert(QStringLiteral("directed_edge_count"), directed);
    summary.insert(QStringLiteral("max_element_id"), qint64(graph->getEleIdCounter()));

    QJsonArray types;
    for (const Data::Type *type : *graph->getTypes()) {
        types.append(QJsonObject{{QStringLiteral("id"), qint64(type->getId())},
                                 {QStringLiteral("name"), type->getName()},
                                 {QStringLiteral("color"), colourOf(type)}});
    }
    summary.insert(QStringLiteral("types"), types);
    summary.insert(QStringLiteral("attributes"), attributesOf(graph));

    QJsonArray nodes;
    for (const auto &node : *graph->getNodes()) {
        // Checked before appending, so a graph of seven nodes lists five while "node_count" says
        // 7.
        if (nodes.size() == ListedElements)
            break;
        nodes.append(QJsonObject{{QStringLiteral("id"), qint64(node->getId())},
                                 {QStringLiteral("name"), node->getName()},
                                 {QStringLiteral("type"), node->getType()->getName()},
                                 {QStringLiteral("type_id"), qint64(node->getType()->getId())},
                                 {QStringLiteral("data"), dataOf(graph, node->getData())}});
    }
    summary.insert(QStringLiteral("nodes"), nodes);

    QJsonArray edges;
    for (const auto &edge : *graph->getEdges()) {
        if (edges.size() == ListedElements)
            break;
        // Source and target are node ids and may name nodes beyond the five listed above.
        edges.append(QJsonObject{{QStringLiteral("id"), qint64(edge->getId())},
                                 {QStringLiteral("name"), edge->getName()},
                                 {QStringLiteral("source"), qint64(edge->getSrcNode()->getId())},
                                 {QStringLiteral("target"), qint64(edge->getDstNode()->getId())},
                                 {QStringLiteral("directed"), edge->isOriented()},
                                 {QStringLiteral("type"), edge->getType()->getName()},
                                 {QStringLiteral("type_id"), qint64(edge->getType()->getId())},
                                 {QStringLiteral("data"), dataOf(graph, edge->getData())}});
    }
    summary.insert(QStringLiteral("edges"), edges);
    return summary;
}

// The writer is made from the configuration at each call, so settings applied earlier in the run
// take effect on the output.
bool Summary::writeGraphML(const Data::Graph *graph, const QString &fileName)
{
    const Manager::GraphMLWriter writer = Manager::GraphMLWriter::fromConfig();
    if (!writer.writeFile(graph, fileName)) {
        std::fprintf(stderr, "graph3d-layout: could not write %s\n", qPrintable(fileName));
        return false;
    }
    return true;
}

} // namespace Tools
