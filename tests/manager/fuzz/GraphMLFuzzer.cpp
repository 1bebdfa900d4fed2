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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    Manager::GraphMLReader reader(QStringLiteral("type"), QStringLiteral("type"));
    if (!reader.read(&buffer)) {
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
