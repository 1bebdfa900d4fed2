/*
 * Gives the reader tests a fixed configuration and a short way to load GraphML from memory.
 * useReaderSettings() writes to process-wide settings, so it is called before loading;
 * loadFixture() reads a file with fixture() and passes it to loadBytes(), which collects the
 * loader's outcome in one Loaded. StandbyLayout supplies a small graph with its algorithm and
 * thread.
 */
#include "tests/manager/ReaderTestUtil.h"

#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "data/Type.h"
#include "manager/GraphMLLoader.h"
#include "manager/GraphMLReader.h"
#include "tests/common/TestUtil.h"

#include <QBuffer>
#include <QFile>

namespace ReaderTestUtil {

std::string readWayName(ReadWay way)
{
    return way == ReadWay::InChunks ? "InChunks" : "InOrder";
}

void useReaderSettings(ReadWay way)
{
    // A chunk size of 1 byte makes even tiny fixtures take the chunked way; InOrder sets 0.
    Manager::GraphMLReader::setChunkBytes(way == ReadWay::InChunks ? 1 : 0);
    App::ConfigStore *config = App::ConfigStore::getInstance();
    config->setValue(QStringLiteral("GraphMLParser.nodeTypeAttribute"), QStringLiteral("type"));
    config->setValue(QStringLiteral("GraphMLParser.edgeTypeAttribute"), QStringLiteral("type"));
    config->setValue(QStringLiteral("Viewer.Textures.DefaultNodeScale"), QStringLiteral("4"));
    config->setValue(QStringLiteral("Viewer.Textures.Node"),
                     QStringLiteral("img/textures/node.png"));
    config->setValue(QStringLiteral("Viewer.Textures.Edge"),
                     QStringLiteral("img/textures/edge.png"));
    config->setValue(QStringLiteral("Viewer.Textures.OrientedEdgePrefix"),
                     QStringLiteral("img/textures/orientedEdge"));
    config->setValue(QStringLiteral("Viewer.Textures.OrientedEdgeSuffix"), QStringLiteral(".png"));
    // Names label the elements and the layout places them, whatever config/config says.
    config->setValue(QStringLiteral("Viewer.Labels.Attributes"), QString());
    config->setValue(QStringLiteral("GraphMLParser.positionAttributes"), QString());
}

// Loads without a GraphManager. The graph belongs to the returned Loaded and stays null if the
// loader never asks for one.
Loaded loadBytes(const QByteArray &bytes)
{
    Loaded result;
    // QBuffer needs a pointer to a non-const array, so the caller's bytes are not handed over
    // directly.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QList<int> *progress = &result.progress;
    const Manager::GraphMLLoadResult loaded = Manager::GraphMLLoader::load(
        &buffer,
        [&result](const QString &name) {
            // The result owns the graph; the loader gets a plain pointer to fill.
            result.graph.reset(Manager::GraphMLLoader::createLocalGraph(name));
            return result.graph.get();
        },
        {}, [progress](int value) { progress->append(value); });
    result.accepted = loaded.accepted;
    result.graphName = loaded.graphName;
    result.skipped = loaded.skippedEdges;
    return result;
}

// Gives an empty array when the file cannot be opened, so a mistyped name shows up as empty input.
QByteArray fixture(const QString &name)
{
    QFile file(TestUtil::dataFile(QStringLiteral("graphml/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

Loaded loadFixture(const QString &name)
{
    return loadBytes(fixture(name));
}

// The stored texts joined in the order R, G, B, A, such as "0,1,0,1". A missing component leaves
// its place empty.
QString colourOf(const Data::Type *type)
{
    const QMap<QString, QString> *settings = type->getSettings();
    return settings->value(QStringLiteral("color.R")) + QLatin1Char(',')
           + settings->value(QStringLiteral("color.G")) + QLatin1Char(',')
           + settings->value(QStringLiteral("color.B")) + QLatin1Char(',')
           + settings->value(QStringLiteral("color.A"));
}

// One node is enough to have something to lay out. The thread and the algorithm keep addresses of
// members, so the object must stay where it was made.
StandbyLayout::StandbyLayout()
    : graph(5, QStringLiteral("laid out"), 0, 0, nullptr)
    , thread(&alg)
{
    graph.addNode(QStringLiteral("n"), graph.addType(QStringLiteral("t")));
    alg.SetGraph(&graph);
}

} // namespace ReaderTestUtil
