// libFuzzer target for the GraphML reader: any input must end in a clean refusal or in a
// document whose parts are consistent, never in a crash, a hang or undefined behaviour.

#include "manager/GraphMLReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void discardMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every refusal writes a debug line; millions of them only slow the search down.
    qInstallMessageHandler(discardMessages);
    return 0;
}

// The reading in chunks of a few bytes (one element each) must give what the reading in order
// gives: the same refusal, or the same elements.
void checkChunkedReading(const QByteArray &bytes, const Manager::GraphMLReader &inOrder)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    Manager::GraphMLReader::setChunkBytes(3);
    Manager::GraphMLReader chunked(QStringLiteral("type"), QStringLiteral("type"));
    const bool accepted = chunked.read(&buffer);
    Manager::GraphMLReader::setChunkBytes(-1);
    check(accepted == inOrder.getError().isEmpty());
    check(chunked.getError() == inOrder.getError());
    const Manager::GraphMLDocument &a = chunked.getDocument();
    const Manager::GraphMLDocument &b = inOrder.getDocument();
    check(a.keys.size() == b.keys.size() && a.nodes.size() == b.nodes.size()
          && a.edges.size() == b.edges.size() && a.nodeItemCount == b.nodeItemCount
          && a.edgeItemCount == b.edgeItemCount);
    for (qsizetype i = 0; i < a.nodes.size(); ++i) {
        check(a.nodes.at(i).name == b.nodes.at(i).name && a.nodeId(i) == b.nodeId(i)
              && a.nodes.at(i).typeNames == b.nodes.at(i).typeNames
              && a.nodes.at(i).listIndex == b.nodes.at(i).listIndex
              && a.nodeData(i).size() == b.nodeData(i).size());
    }
    for (qsizetype i = 0; i < a.edges.size(); ++i) {
        check(a.edges.at(i).name == b.edges.at(i).name
              && a.edges.at(i).source == b.edges.at(i).source
              && a.edges.at(i).target == b.edges.at(i).target
              && a.edges.at(i).listIndex == b.edges.at(i).listIndex);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    Manager::GraphMLReader::setChunkBytes(-1);
    Manager::GraphMLReader reader(QStringLiteral("type"), QStringLiteral("type"));
    const bool accepted = reader.read(&buffer);
    checkChunkedReading(bytes, reader);
    if (!accepted) {
        check(reader.getDocument().nodes.isEmpty() && reader.getDocument().edges.isEmpty());
        return 0;
    }
    const Manager::GraphMLDocument &document = reader.getDocument();
    check(document.graphName.startsWith(QLatin1String("Graph ")));
    check(document.nodes.size() <= document.nodeItemCount);
    check(document.edges.size() <= document.edgeItemCount);
    int last = -1;
    for (const Manager::GraphMLNode &node : document.nodes) {
        check(node.listIndex > last && node.listIndex < document.nodeItemCount);
        last = node.listIndex;
    }
    last = -1;
    for (const Manager::GraphMLEdge &edge : document.edges) {
        check(edge.listIndex > last && edge.listIndex < document.edgeItemCount);
        last = edge.listIndex;
        check(edge.source >= -1 && edge.source < document.nodes.size());
        check(edge.target >= -1 && edge.target < document.nodes.size());
        for (const QString &type : edge.typeNames)
            check(!edge.directed || type.endsWith(QLatin1String("_directed")));
    }
    return 0;
}
