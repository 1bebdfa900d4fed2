/*
 * Checks that reading a GraphML document in chunks gives the same result as reading it in order.
 * readWith runs the reader under a given chunk setting and describe flattens the outcome to text,
 * so comparing two strings compares two whole documents. The setting is static and shared by all
 * readers: -1 reads in order, 0 is the default and a positive number is a chunk size, so tests put
 * it back to 0 after use. Later tests go below the reader, making a plan and passing it to
 * readBody, or put a cancellable view between buffer and reader.
 */
#include "manager/GraphMLChunkReader.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "manager/CancellableDevice.h"
#include "manager/GraphMLLoader.h"
#include "manager/GraphMLReader.h"

#include <QBuffer>
#include <QTextStream>

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Everything a read document holds, one line per key, node and edge.
QString describe(const Manager::GraphMLDocument &document)
{
    // Whatever is left out of this text goes unchecked, so a new field of the document needs to be
    // printed here to be compared.
    QString text;
    QTextStream out(&text);
    // QString's comparison treats a null string and an empty one as equal. Printing null as <null>
    // and empty as a pair of quotes makes that difference show up in the text.
    auto nullable = [](const QString &value) {
        return value.isNull() ? QStringLiteral("<null>")
                              : QLatin1Char('"') + value + QLatin1Char('"');
    };
    // Values are written in stored order, so the same data in another order counts as a
    // difference.
    auto data = [&](const QVector<Data::DataValue> &values) {
        QString result;
        for (const Data::DataValue &value : values)
            result += QString::number(value.key) + QLatin1Char('=') + nullable(value.value) + ' ';
        return result;
    };
    out << document.graphName << " directed=" << document.directedByDefault
        << " items=" << document.nodeItemCount << '/' << document.edgeItemCount << '\n';
    for (const Data::AttributeKey &key : document.keys) {
        out << "key " << key.id << '|' << key.forWhat << '|' << key.name << '|' << key.type << '|'
            << key.hasDefault << nullable(key.defaultValue) << '|' << key.declared << '\n';
    }
    for (qsizetype i = 0; i < document.nodes.size(); ++i) {
        const Manager::GraphMLNode &node = document.nodes.at(i);
        QPointF centre;
        // centre is only printed when nodeGeometry() returns true, so a node that gains or loses
        // its box changes the line.
        const bool placed = document.nodeGeometry(i, &centre);
        out << "node " << nullable(node.name) << " id=" << nullable(document.nodeId(i))
            << " types=" << node.typeNames.join(',') << " at=" << node.listIndex
            << " data=" << data(document.nodeData(i));
        if (placed)
            out << " box=" << centre.x() << ',' << centre.y();
        out << '\n';
    }
    for (qsizetype i = 0; i < document.edges.size(); ++i) {
        const Manager::GraphMLEdge &edge = document.edges.at(i);
        out << "edge " << nullable(edge.name) << " id=" << nullable(document.edgeId(i))
            << " types=" << edge.typeNames.join(',') << ' ' << edge.source << "->" << edge.target
            << " directed=" << edge.directed << " at=" << edge.listIndex
            << " data=" << data(document.edgeData(i)) << '\n';
    }
    return text;
}

// Holds plain copies of the outcome, so it stays usable after the reader and its buffer are gone.
struct Read
{
    bool accepted = false;
    bool inChunks = false;
    QString error;
    QString document;
};

Read readWith(const QByteArray &bytes, qint64 chunkBytes)
{
    // Has to be set before read(), and is put back below so that later tests start from the
    // default.
    Manager::GraphMLReader::setChunkBytes(chunkBytes);
    // QBuffer needs an array it may modify, so it gets a copy. The buffer is handed over unopened,
    // which leaves opening it to read().
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    Manager::GraphMLReader reader(QStringLiteral("type"), QStringLiteral("type"));
    Read result;
    result.accepted = reader.read(&buffer);
    result.inChunks = reader.wasReadInChunks();
    result.error = reader.getError();
    // Taken after a rejected read as well, so what a failed reading leaves behind is compared too.
    result.document = describe(reader.getDocument());
    Manager::GraphMLReader::setChunkBytes(0);
    return result;
}

// One document and what is expected of it. The text starts after head, which supplies the XML
// declaration and the opening graphml tag.
struct ChunkCase
{
    const char *name;
    const char *text;
    // Whether chunks of one element each take the document over.
    bool inChunks;
    // Expected of the reading in order; the chunked reading is then held to that result.
    bool accepted;
};
void PrintTo(const ChunkCase &c, std::ostream *os)
{
    *os << c.name;
}

const char *const head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";

// The first seven documents must be read in chunks even when cut at every chance. The others must
// fall back to reading in order: in CommentedOutElementIsCutInside, for example, a chunk starting
// at the hidden node would begin inside a comment. Falling back is no error in itself, as six of
// those ten are still accepted; the last four are malformed and must be rejected with the same
// message either way.
const ChunkCase chunkCases[] = {
    {"NodesAndEdges",
     "<graph id=\"g\" edgedefault=\"directed\">\n  <node id=\"a\"/>\n  <node id=\"b\"></node>\n"
     "  <edge source=\"a\" target=\"b\"/>\n  <edge id=\"e2\" source=\"b\" target=\"a\" "
     "directed=\"false\"/>\n  <edge source=\"a\" target=\"nobody\"/>\n</graph>\n</graphml>\n",
     true, true},
    {"DataKeysTypesAndDefaults",
     "<key id=\"type\" for=\"node\"><default>plain</default></key>\n<graph id=\"g\">\n"
     "<node id=\"a\"><data key=\"type\">server</data><data key=\"w\">5</data></node>\n"
     "<node id=\"b\"><data key=\"type\">server</data><data key=\"label\"> B &amp; C &#65;"
     "</data></node>\n<edge source=\"a\" target=\"b\"><data key=\"type\">link</data>"
     "<data key=\"w\">2</data></edge>\n<node id=\"c\"><data key=\"u\">  </data></node>\n</graph>\n"
     "<key id=\"w\" for=\"all\" attr.name=\"weight\" attr.type=\"int\"/>\n</graphml>\n",
     true, true},
    {"DuplicateIdsTheLaterNodeCounts",
     "<graph id=\"g\"><edge source=\"x\" target=\"y\"/><node id=\"x\"/><node id=\"y\"/>"
     "<edge source=\"y\" target=\"x\"/><node id=\"x\"><data key=\"k\">again</data></node>"
     "<edge source=\"x\" target=\"x\"/></graph></graphml>",
     true, true},
    {"YEdBoxes",
     "<graph id=\"g\"><node id=\"a\"><data key=\"d0\"><y:ShapeNode><y:Geometry x=\"10\" y=\"20\" "
     "width=\"4\" height=\"6\"/></y:ShapeNode></data></node><node id=\"b\"><y:Geometry x=\"1\"/>"
     "</node></graph></graphml>",
     true, true},
    {"CommentsInstructionsAndCdata",
     "<graph id=\"g\"><!-- first --><node id=\"a\"><data key=\"t\"><![CDATA[ <x> ]]></data>"
     "</node><?pi data?><node id=\"b\"><!-- inside --><data key=\"t\">1<!-- c -->2</data></node>"
     "</graph><!-- after --></graphml>",
     true, true},
    {"QuotedGreaterThanInTheGraphTag",
     "<graph id=\"a>b\" edgedefault='directed'><node id=\"a\"/><edge source=\"a\" target=\"a\"/>"
     "</graph></graphml>",
     true, true},
    {"DataOfTheGraphItselfAndForeignElements",
     "<graph id=\"g\"><data key=\"d\">graph value</data><node id=\"a\"/><desc>x</desc>"
     "<hyperedge><endpoint node=\"a\"/></hyperedge></graph></graphml>",
     true, true},
    {"NestedGraphIsCutInsideAndReadInOrder",
     "<graph id=\"g\"><node id=\"a\"><graph id=\"inner\"><node id=\"c\"/><edge source=\"c\" "
     "target=\"a\"/></graph><data key=\"k\">v</data></node><node id=\"b\"/></graph></graphml>",
     false, true},
    {"CommentedOutElementIsCutInside",
     "<graph id=\"g\"><node id=\"a\"/><!-- <node id=\"hidden\"/> --><node id=\"b\"/></graph>"
     "</graphml>",
     false, true},
    {"CdataHoldingAnElementIsCutInside",
     "<graph id=\"g\"><node id=\"a\"><data key=\"k\"><![CDATA[<edge source=\"a\" target=\"a\"/>]]>"
     "</data></node></graph></graphml>",
     false, true},
    {"NestedDataIsReadInOrder",
     "<graph id=\"g\"><node id=\"a\"><data key=\"o\">x<data key=\"i\">y</data></data></node>"
     "</graph></graphml>",
     false, true},
    {"EmptyIdsAreReadInOrder",
     "<graph id=\"g\"><node/><node id=\"\"/><edge source=\"\" target=\"a\"/></graph></graphml>",
     false, true},
    {"ClosedGraphThenAnotherInTheBody",
     "<graph id=\"g\"><node id=\"a\"/></graph><graph id=\"h\"><node id=\"b\"/></graph></graphml>",
     false, true},
    {"UnclosedNodeInTheMiddle",
     "<graph id=\"g\"><node id=\"a\"><node id=\"b\"/><edge source=\"a\" target=\"b\"/></graph>"
     "</graphml>",
     false, false},
    {"BadCharacterInTheBody",
     "<graph id=\"g\"><node id=\"a\"/><node id=\"b\" x=\"1\" x=\"2\"/></graph></graphml>", false,
     false},
    {"BadTail", "<graph id=\"g\"><node id=\"a\"/></graph></graphml><oops>", false, false},
    {"CutShort", "<graph id=\"g\"><node id=\"a\"/><node id=\"b\"", false, false},
};

class ChunkedReading : public ::testing::TestWithParam<ChunkCase>
{};

} // namespace

TEST_P(ChunkedReading, GivesWhatTheReadingInOrderGives)
{
    const ChunkCase &c = GetParam();
    const QByteArray bytes = QByteArray(head) + c.text;
    const Read inOrder = readWith(bytes, -1);
    // Stops the test here, because without a true in-order reading the comparisons below would
    // have no baseline.
    ASSERT_FALSE(inOrder.inChunks);
    EXPECT_EQ(inOrder.accepted, c.accepted) << inOrder.error.toStdString();
    // Size 1 asks for the most cuts, 5 and 40 move them about, and 100000 is larger than any
    // document in the table.
    for (const qint64 chunkBytes : {1, 5, 40, 100000}) {
        SCOPED_TRACE(chunkBytes);
        const Read chunked = readWith(bytes, chunkBytes);
        EXPECT_EQ(chunked.accepted, inOrder.accepted);
        EXPECT_EQ(chunked.error.toStdString(), inOrder.error.toStdString());
        EXPECT_EQ(chunked.document.toStdString(), inOrder.document.toStdString());
        // Only the smallest size has a fixed expectation. Larger chunks may put no cut in the
        // awkward place, so a document that falls back at size 1 may pass in chunks at another
        // size.
        if (chunkBytes == 1) {
            EXPECT_EQ(chunked.inChunks, c.inChunks);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, ChunkedReading, ::testing::ValuesIn(chunkCases),
                         [](const ::testing::TestParamInfo<ChunkCase> &param) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique, so the names in the table must keep
                             // to that.
                             return std::string(param.param.name);
                         });

// The first element's empty data element once had a null value (none at all), later ones an
// empty value, depending on what the reader had read before.
TEST(ChunkedReadingOf, AnEmptyDataElementHasAnEmptyValueAlsoOnTheFirstElement)
{
    const QByteArray bytes = QByteArray(head)
                             + "<graph id=\"g\"><node id=\"a\"><data key=\"k\"></data></node>"
                               "<node id=\"b\"><data key=\"k\">x</data></node><node id=\"c\">"
                               "<data key=\"k\"/></node></graph></graphml>";
    for (const qint64 chunkBytes : {-1, 1}) {
        // Set by hand instead of through readWith, because the test looks at the values themselves
        // and not at their description.
        Manager::GraphMLReader::setChunkBytes(chunkBytes);
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        Manager::GraphMLReader reader(QStringLiteral("type"), QStringLiteral("type"));
        ASSERT_TRUE(reader.read(&buffer));
        Manager::GraphMLReader::setChunkBytes(0);
        const Manager::GraphMLDocument &document = reader.getDocument();
        ASSERT_EQ(document.nodes.size(), 3);
        // Nodes 0 and 2 hold the two spellings of an empty element, an open and close pair and a
        // self-closing tag. Node 1 has a real value, so the last one is read after some text has
        // been seen.
        for (const qsizetype i : {0, 2}) {
            ASSERT_EQ(document.nodeData(i).size(), 1);
            // Both checks are needed, since isEmpty() is also true for a null string.
            EXPECT_FALSE(document.nodeData(i).at(0).value.isNull()) << i;
            EXPECT_TRUE(document.nodeData(i).at(0).value.isEmpty()) << i;
        }
    }
}

TEST(ChunkedReadingOf, OtherEncodingsAndDocumentTypesAreReadInOrder)
{
    // The byte e9 is an accented e in ISO-8859-1 but is not valid UTF-8 before a quote, so the
    // declared encoding has to be respected for this to be read.
    const QByteArray latin1 =
        QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><graphml>"
                   "<graph id=\"g\"><node id=\"caf\xe9\"/></graph></graphml>");
    const QByteArray doctype = "<?xml version=\"1.0\"?><!DOCTYPE graphml SYSTEM \"graphml.dtd\">"
                               "<graphml><graph id=\"g\"><node id=\"a\"/></graph></graphml>";
    for (const QByteArray &bytes : {latin1, doctype}) {
        const Read inOrder = readWith(bytes, -1);
        const Read chunked = readWith(bytes, 1);
        EXPECT_TRUE(inOrder.accepted);
        // A chunk size of 1 asks for chunks outright, so a false here means the reader turned the
        // document down for them and not that it was too small.
        EXPECT_FALSE(chunked.inChunks);
        EXPECT_EQ(chunked.document.toStdString(), inOrder.document.toStdString());
    }
    const Read latin = readWith(latin1, 1);
    // Equal descriptions could still share the same wrong decoding, so the character itself is
    // checked once.
    EXPECT_TRUE(latin.document.contains(QStringLiteral("caf\u00e9")));
}

namespace {

// A document big enough to be read on several threads by default: nodes with types and
// names, edges among them (some to missing nodes), a repeated id.
QByteArray bigDocument(int nodes)
{
    QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml>\n"
                       "<key id=\"type\" for=\"node\"/>\n<graph id=\"big\">\n";
    for (int i = 0; i < nodes; ++i) {
        // Numbers 5, 1002, 1999 and so on reuse the id n3. Their own ids are then never declared,
        // which is where the edges to and from missing nodes come from.
        const QByteArray id = QByteArray::number(i % 997 == 5 ? 3 : i);
        bytes += "  <node id=\"n" + id + "\"><data key=\"type\">kind" + QByteArray::number(i % 7)
                 + "</data><data key=\"name\">node " + QByteArray::number(i) + "</data></node>\n";
        // Edge i leaves node i for a target between 0 and i + 12, so it may point to a node
        // declared later: edge 1 goes to 7919 % 14 = 9. The product is an int and would overflow
        // from i = 271182 on, which limits how many nodes can be asked for.
        if (i > 0) {
            bytes += "  <edge id=\"e" + QByteArray::number(i) + "\" source=\"n"
                     + QByteArray::number(i) + "\" target=\"n"
                     + QByteArray::number((i * 7919) % (i + 13)) + "\"><data key=\"w\">"
                     + QByteArray::number(i % 5) + "</data></edge>\n";
        }
    }
    bytes += "</graph>\n</graphml>\n";
    return bytes;
}

} // namespace

TEST(ChunkedReadingOf, BigFilesOnSeveralThreadsAsInOrder)
{
    const QByteArray bytes = bigDocument(20000);
    // Guards the inChunks check below: with the default setting the size decides, so a shrunken
    // document should fail here with a clear cause.
    ASSERT_GE(bytes.size(), Manager::GraphMLReader::MinParallelBytes);
    const Read chunked = readWith(bytes, 0);
    const Read inOrder = readWith(bytes, -1);
    EXPECT_TRUE(chunked.accepted);
    EXPECT_TRUE(chunked.inChunks);
    EXPECT_FALSE(inOrder.inChunks);
    EXPECT_EQ(chunked.document.toStdString(), inOrder.document.toStdString());
}

TEST(ChunkedReadingOf, TheBuiltGraphHasEveryEdgeWithItsIdAndData)
{
    QByteArray bytes = bigDocument(20000);
    QBuffer buffer(&bytes);
    std::unique_ptr<Data::Graph> graph;
    const Manager::GraphMLLoadResult result =
        Manager::GraphMLLoader::load(&buffer, [&graph](const QString &name) {
            // The test keeps ownership through the unique_ptr and the loader only gets the raw
            // pointer, so the graph is still there to inspect after load() returns.
            graph.reset(Manager::GraphMLLoader::createLocalGraph(name));
            return graph.get();
        });
    ASSERT_TRUE(result.accepted) << result.error.toStdString();
    ASSERT_NE(graph, nullptr);
    // The document declares only the key type, so finding w shows that a key known just from its
    // use in data reaches the graph.
    const int w = graph->findAttributeKey(QStringLiteral("w"), false);
    ASSERT_GE(w, 0);
    int seen = 0;
    for (const auto &edge : *graph->getEdges()) {
        const QString id = edge->getGraphMLId();
        ASSERT_TRUE(id.startsWith(QLatin1Char('e')));
        // The number in an edge's id predicts the rest of it: e12 must carry w = 12 % 5 = 2 and
        // start at n12. Data or ends attached to the wrong edge would show up here.
        const int i = id.mid(1).toInt();
        EXPECT_EQ(graph->attributeValue(edge->getData(), w), QString::number(i % 5));
        EXPECT_EQ(edge->getSrcNode()->getGraphMLId(), QStringLiteral("n%1").arg(i));
        ++seen;
    }
    // Without a minimum, a graph with no edges would pass the loop. The bound stays well below the
    // 19999 edges written, leaving room for those with a missing end.
    EXPECT_GT(seen, 15000);
}

TEST(ChunkedReadingOf, ProgressFollowsTheChunksUpToTheWholeBody)
{
    const QByteArray bytes = bigDocument(5000);
    // Small chunks turn this document into many, so there is a series of reports to check.
    const Manager::GraphMLChunkReader::Plan plan = Manager::GraphMLChunkReader::plan(bytes, 4096);
    ASSERT_TRUE(plan.valid);
    Manager::GraphMLChunkReader chunks(QStringLiteral("type"), QStringLiteral("type"));
    std::vector<qint64> reported;
    // The vector has no lock, so this relies on the reports coming one at a time.
    chunks.setProgress([&reported](qint64 read) { reported.push_back(read); });
    Manager::GraphMLDocument document;
    ASSERT_EQ(chunks.readBody(bytes, plan, &document), Manager::GraphMLChunkReader::Outcome::Read);
    ASSERT_EQ(reported.size(), plan.chunkStarts.size());
    // Each report is a running total and not the size of one chunk, so the values must strictly
    // rise.
    for (size_t i = 1; i < reported.size(); ++i)
        EXPECT_LT(reported[i - 1], reported[i]);
    // The total covers the body alone; what comes before bodyStart and after bodyEnd is not part
    // of it.
    EXPECT_EQ(reported.back(), plan.bodyEnd - plan.bodyStart);
}

TEST(ChunkedReadingOf, AViewCountsTheBytesReadAgainAfterTheChunks)
{
    QByteArray bytes = bigDocument(20000);
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Manager::CancellableDevice view(&buffer);
    ASSERT_TRUE(view.openView());
    view.setBytesDone(5);
    // A count set by hand is reported as it is, though nothing has been read through the view yet.
    EXPECT_EQ(view.getBytesRead(), 5);
    view.setBytesDone(-1);
    Manager::GraphMLReader reader(QStringLiteral("type"), QStringLiteral("type"));
    ASSERT_TRUE(reader.read(&view));
    EXPECT_TRUE(reader.wasReadInChunks());
    // The body is read in chunks and the rest of the file apart from them, so a total equal to the
    // file size means that no part was missed or counted twice.
    EXPECT_EQ(view.getBytesRead(), bytes.size());
}

TEST(ChunkedReadingOf, ACancelledViewEndsTheReadingWithNothingRead)
{
    QByteArray bytes = bigDocument(20000);
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Manager::CancellableDevice view(&buffer);
    ASSERT_TRUE(view.openView());
    // Cancelled before the reading starts, so read() has to notice it without any progress being
    // made first.
    view.cancel();
    Manager::GraphMLReader reader(QStringLiteral("type"), QStringLiteral("type"));
    EXPECT_FALSE(reader.read(&view));
    EXPECT_TRUE(reader.getDocument().nodes.isEmpty());
}

TEST(ChunkedReadingOf, ACancelWhileChunksAreReadStopsEveryThreadAndKeepsTheDocument)
{
    const QByteArray bytes = bigDocument(20000);
    const Manager::GraphMLChunkReader::Plan plan = Manager::GraphMLChunkReader::plan(bytes, 4096);
    ASSERT_TRUE(plan.valid);
    // Leaves plenty of chunks unread at the moment of the cancel, so the reading cannot simply
    // finish first.
    ASSERT_GT(plan.chunkStarts.size(), 100u);
    Manager::GraphMLDocument document;
    // Stands for what was read before the body, which a cancelled readBody() must leave as it was.
    document.graphName = QStringLiteral("Graph big");
    Manager::GraphMLChunkReader chunks(QStringLiteral("type"), QStringLiteral("type"));
    // Atomic because the check may be called from several reading threads at once.
    std::atomic<int> asked{0};
    // fetch_add returns the value before the addition, so the first three calls see 0, 1 and 2 and
    // let the reading go on. The fourth sees 3 and cancels, and every later call does too, so no
    // thread is told to carry on afterwards.
    chunks.setCancelCheck([&asked] { return asked.fetch_add(1) >= 3; });
    EXPECT_EQ(chunks.readBody(bytes, plan, &document),
              Manager::GraphMLChunkReader::Outcome::Cancelled);
    // Chunks that were finished before the cancel must not reach the document either.
    EXPECT_TRUE(document.nodes.isEmpty());
    EXPECT_EQ(document.graphName, QStringLiteral("Graph big"));
}
