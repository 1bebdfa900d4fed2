#pragma once

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#include "manager/GraphMLDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <string>

namespace Data {
class Graph;
class Type;
} // namespace Data

namespace ReaderTestUtil {

// A document read and built the way the program does it, without windows.
struct Loaded
{
    bool accepted = false;
    QString graphName;
    std::unique_ptr<Data::Graph> graph;
    QList<int> progress;
    int skipped = 0;
};

// How documents are read: in order, or in chunks of a few bytes on several threads.
enum class ReadWay { InOrder, InChunks };
std::string readWayName(ReadWay way);

// Sets the settings the reader uses: type keys "type", fixed texture names and scale, no
// label or position attributes; and the way every reader reads from now on.
void useReaderSettings(ReadWay way = ReadWay::InOrder);

Loaded loadBytes(const QByteArray &bytes);
Loaded loadFixture(const QString &name);

// The fixture's bytes (tests/fixtures/graphml/<name>).
QByteArray fixture(const QString &name);

// Colour components of a type as "R,G,B,A" from its settings.
QString colourOf(const Data::Type *type);

// A one-node graph with an algorithm and a layout thread that is never started: enough to
// see whether a load pauses the layout and plays it again.
struct StandbyLayout
{
    StandbyLayout();

    Data::Graph graph;
    Layout::FRAlgorithm alg;
    Layout::LayoutThread thread;
};

} // namespace ReaderTestUtil
