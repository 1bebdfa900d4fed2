/*
 * Starts the layout tool as a separate process on GraphML fixtures and checks its exit code and
 * the JSON it prints. Every test goes through run(), which gathers the exit code, the raw output
 * and the parsed JSON in one ToolRun. A missing JSON member reads as a default value, so the exit
 * code is checked before the members. Tests that write a graph put it in a temporary directory and
 * read it back with the tool, with the reader in this process or with positionsIn(). The codes
 * expected are 0 for success, 1 for a refused document and 2 for a malformed setting.
 */
#include "data/Graph.h"
#include "tests/common/TestUtil.h"
#include "tests/manager/ReaderTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

struct ToolRun
{
    // Stays -1 when the tool could not be started or ran out of time, so it matches none of the
    // codes 0, 1 and 2 that the tests expect.
    int exitCode = -1;
    // Empty when the output as a whole is not one JSON object; lookups then give 0, false or an
    // empty string instead of failing.
    QJsonObject json;
    QByteArray out;
};

// Runs the tool to its end and blocks meanwhile. A tool that does not finish within 60 s is killed
// and gives the default ToolRun, with exit code -1 and no output.
ToolRun run(const QStringList &arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral(G3D_LAYOUT_TOOL));
    process.setArguments(arguments);
    process.start();
    ToolRun result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to be gone, because a QProcess must not be destroyed while
        // its process still runs.
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    // Only standard output is parsed; QProcess keeps standard error apart by default, so messages
    // written there do not spoil the JSON.
    result.json = QJsonDocument::fromJson(result.out.trimmed()).object();
    return result;
}

QString fixturePath(const char *name)
{
    return TestUtil::dataFile(QStringLiteral("graphml/") + QLatin1String(name));
}

} // namespace

TEST(HeadlessSummary, DescribesTheBasicDocument)
{
    const ToolRun r = run({QStringLiteral("--summary"), fixturePath("basic.graphml")});
    // Stops here on a failed run and prints the raw output, since the empty JSON would otherwise
    // make each check below fail without telling why.
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    const QJsonObject &j = r.json;
    EXPECT_TRUE(j.value("accepted").toBool());
    EXPECT_EQ(j.value("graph_name").toString(), QStringLiteral("Graph G"));
    EXPECT_EQ(j.value("node_count").toInt(), 3);
    EXPECT_EQ(j.value("edge_count").toInt(), 3);
    EXPECT_EQ(j.value("skipped_edges").toInt(), 0);
    EXPECT_EQ(j.value("directed_edge_count").toInt(), 2);
    // The expected ids fit one sequence shared by types, nodes and edges: 4 types, 3 nodes and 3
    // edges make 10 elements, and the highest id is 10.
    EXPECT_EQ(j.value("max_element_id").toInt(), 10);
    const QJsonArray types = j.value("types").toArray();
    // The size is asserted before indexing, because reading a QJsonArray beyond its end is not
    // allowed.
    ASSERT_EQ(types.size(), 4);
    EXPECT_EQ(types[0].toObject().value("id").toInt(), 1);
    EXPECT_EQ(types[0].toObject().value("name").toString(), QStringLiteral("edge"));
    EXPECT_EQ(types[2].toObject().value("name").toString(), QStringLiteral("server"));
    EXPECT_EQ(types[2].toObject().value("color").toArray(), (QJsonArray{0, 1, 0, 1}));
    const QJsonArray nodes = j.value("nodes").toArray();
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes[1].toObject().value("id").toInt(), 5);
    EXPECT_EQ(nodes[1].toObject().value("name").toString(), QStringLiteral("b"));
    EXPECT_EQ(nodes[1].toObject().value("type").toString(), QStringLiteral("server"));
    const QJsonArray edges = j.value("edges").toArray();
    ASSERT_EQ(edges.size(), 3);
    const QJsonObject first = edges[0].toObject();
    EXPECT_EQ(first.value("id").toInt(), 7);
    EXPECT_EQ(first.value("name").toString(), QStringLiteral("ab"));
    // The ends are given as element ids and not as positions in the nodes array: 5 is the id of
    // nodes[1], checked above.
    EXPECT_EQ(first.value("source").toInt(), 3);
    EXPECT_EQ(first.value("target").toInt(), 5);
    EXPECT_TRUE(first.value("directed").toBool());
    EXPECT_EQ(first.value("type").toString(), QStringLiteral("edge"));
}

TEST(HeadlessSummary, ListsTheAttributesAndEachElementsData)
{
    const ToolRun r = run({QStringLiteral("--summary"), fixturePath("basic.graphml")});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    const QJsonArray attributes = r.json.value("attributes").toArray();
    ASSERT_EQ(attributes.size(), 2);
    // Compares the whole object, so a member added to or dropped from an attribute's description
    // fails here too.
    EXPECT_EQ(attributes[1].toObject(), (QJsonObject{{"id", "label"},
                                                     {"for", "all"},
                                                     {"name", "label"},
                                                     {"type", "string"},
                                                     {"declared", true}}));
    const QJsonArray nodes = r.json.value("nodes").toArray();
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes[0].toObject().value("data").toArray(), QJsonArray());
    // The array is compared in order: label has to come before type, each entry with its key, its
    // name and its value as text.
    EXPECT_EQ(nodes[2].toObject().value("data").toArray(),
              (QJsonArray{QJsonObject{{"key", "label"}, {"name", "label"}, {"value", "Gamma"}},
                          QJsonObject{{"key", "type"}, {"name", "type"}, {"value", "server"}}}));
    const QJsonArray edges = r.json.value("edges").toArray();
    ASSERT_EQ(edges.size(), 3);
    EXPECT_EQ(edges[2].toObject().value("data").toArray(),
              (QJsonArray{QJsonObject{{"key", "label"}, {"name", "label"}, {"value", "back"}}}));
    // The members that were there before keep their values.
    EXPECT_EQ(nodes[2].toObject().value("name").toString(), QStringLiteral("label:Gamma"));
}

// Checks that the element lists are cut to five entries while the counts still cover the whole
// graph.
TEST(HeadlessSummary, ListsOnlyTheFirstFiveAndCountsSkippedEdges)
{
    ToolRun r = run({QStringLiteral("--summary"), fixturePath("colour-cycle.graphml")});
    ASSERT_EQ(r.exitCode, 0);
    // 7 nodes are counted but 5 are listed, so a reader of the summary must take the total from
    // node_count and not from the length of the array.
    EXPECT_EQ(r.json.value("node_count").toInt(), 7);
    EXPECT_EQ(r.json.value("nodes").toArray().size(), 5);
    r = run({QStringLiteral("--summary"), fixturePath("missing-ends.graphml")});
    ASSERT_EQ(r.exitCode, 0);
    // Skipped edges do not make the tool fail: the exit code is still 0, and they are reported in
    // a count of their own beside edge_count.
    EXPECT_EQ(r.json.value("skipped_edges").toInt(), 2);
    EXPECT_EQ(r.json.value("edge_count").toInt(), 2);
}

TEST(HeadlessSummary, RefusedDocumentExitsWithOne)
{
    // Each fixture is refused for a different content, but all must give the same answer: exit
    // code 1 and JSON that says accepted is false.
    for (const char *name : {"root-svg.graphml", "bad-tail.graphml", "internal-entity.graphml"}) {
        const ToolRun r = run({QStringLiteral("--summary"), fixturePath(name)});
        EXPECT_EQ(r.exitCode, 1) << name;
        // Makes sure that the tool printed its verdict, and did not just exit with 1 and no JSON.
        ASSERT_TRUE(r.json.contains("accepted")) << name;
        // The default of true makes an absent or non-boolean member fail the check; with the usual
        // default of false it would pass unnoticed.
        EXPECT_FALSE(r.json.value("accepted").toBool(true)) << name;
    }
    // A file that does not exist is answered like a refused document, with JSON as well as exit
    // code 1.
    const ToolRun missing = run({QStringLiteral("--summary"), QStringLiteral("no/such/file")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(missing.json.value("accepted").toBool(true));
}

// Makes label the type attribute for one run. The two attributes change roles: nodes[1], otherwise
// named "b" with type "server", is now named "type:server", and the label "Gamma" of nodes[2]
// becomes its type.
TEST(HeadlessSummary, SettingsCanBeOverridden)
{
    const ToolRun r =
        run({QStringLiteral("--set"), QStringLiteral("GraphMLParser.nodeTypeAttribute=label"),
             QStringLiteral("--summary"), fixturePath("basic.graphml")});
    ASSERT_EQ(r.exitCode, 0);
    const QJsonArray nodes = r.json.value("nodes").toArray();
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes[1].toObject().value("name").toString(), QStringLiteral("type:server"));
    EXPECT_EQ(nodes[2].toObject().value("type").toString(), QStringLiteral("Gamma"));
    // A --set argument without an equals sign is a usage error with its own code 2, although the
    // document after it is a good one.
    const ToolRun bad = run({QStringLiteral("--set"), QStringLiteral("novalue"),
                             QStringLiteral("--summary"), fixturePath("basic.graphml")});
    EXPECT_EQ(bad.exitCode, 2);
}

TEST(HeadlessSummary, LaysOutAndWritesGraphMLThatReadsBack)
{
    // The directory and the files in it are removed when dir goes out of scope, so it has to
    // outlive the second run, which reads out.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("out.graphml"));
    const ToolRun r =
        run({QStringLiteral("--summary"), fixturePath("shared-types.graphml"),
             QStringLiteral("--iterations"), QStringLiteral("3"), QStringLiteral("--threads"),
             QStringLiteral("1"), QStringLiteral("--output"), out});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    // With --iterations the summary also carries a layout object, which reports the number of
    // iterations done.
    EXPECT_EQ(r.json.value("layout").toObject().value("iterations").toInt(), 3);
    ASSERT_TRUE(QFile::exists(out));

    // These settings act on this process and are needed for loadBytes() below; the tool runs in a
    // process of its own and does not see them.
    ReaderTestUtil::useReaderSettings();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The layout's result must be in the file as data elements and not only in the JSON.
    EXPECT_TRUE(written.contains("<data key=\"x\">"));
    // The written file is read twice, by the reader in this process and by the tool, whose summary
    // can be compared with that of the first run.
    const ReaderTestUtil::Loaded again = ReaderTestUtil::loadBytes(written);
    ASSERT_TRUE(again.accepted);
    const ToolRun back = run({QStringLiteral("--summary"), out});
    ASSERT_EQ(back.exitCode, 0);
    // Compared with the first summary instead of fixed numbers, so the check is that writing and
    // reading lose nothing.
    EXPECT_EQ(back.json.value("node_count"), r.json.value("node_count"));
    EXPECT_EQ(back.json.value("edge_count"), r.json.value("edge_count"));
    EXPECT_EQ(back.json.value("directed_edge_count"), r.json.value("directed_edge_count"));
    // The same types come back: the directed suffix is not doubled.
    QStringList before, after;
    for (const QJsonValue &t : r.json.value("types").toArray())
        before << t.toObject().value("name").toString();
    for (const QJsonValue &t : back.json.value("types").toArray())
        after << t.toObject().value("name").toString();
    // Sorted because the types may come back in another order; only the names are compared, with
    // duplicates kept.
    before.sort();
    after.sort();
    EXPECT_EQ(before, after);
}

namespace {

// The x, y and z data of every node element of a GraphML file, by node id.
QMap<QString, QStringList> positionsIn(const QString &fileName)
{
    // Each entry lists texts such as "x=1.5" in file order. Comparing two maps therefore compares
    // the written digits exactly, without any tolerance. A file that cannot be opened gives an
    // empty map.
    QMap<QString, QStringList> positions;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return positions;
    QXmlStreamReader xml(&file);
    // The id of the node element met last; data elements stand inside their node, so their values
    // are stored under it.
    QString node;
    while (!xml.atEnd()) {
        // readNextStartElement() also returns false at an end element, so false means go on; the
        // loop ends at the end of the document or at an XML error.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("node")) {
            node = xml.attributes().value("id").toString();
        } else if (xml.name() == QLatin1String("data")) {
            // Copied into a QString before readElementText() moves the reader on, as the
            // attributes belong to the current element.
            const QString key = xml.attributes().value("key").toString();
            if (key == QLatin1String("x") || key == QLatin1String("y") || key == QLatin1String("z"))
                positions[node] << key + QLatin1Char('=') + xml.readElementText();
        }
    }
    return positions;
}

} // namespace

TEST(HeadlessSummary, WrittenPositionsAreReadBackAsStartPositions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("first.graphml"));
    const QString second = dir.filePath(QStringLiteral("second.graphml"));
    // Given to both of the first two runs, so that x, y and z are read as positions and not as
    // ordinary data.
    const QStringList reading{QStringLiteral("--set"),
                              QStringLiteral("GraphMLParser.positionAttributes=x,y,z")};
    ToolRun r = run(QStringList{fixturePath("shared-types.graphml"), QStringLiteral("--iterations"),
                                QStringLiteral("3"), QStringLiteral("--threads"),
                                QStringLiteral("1"), QStringLiteral("--output"), first}
                    + reading);
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    // Opened again without moving: every node is where the first run left it.
    r = run(QStringList{first, QStringLiteral("--iterations"), QStringLiteral("0"),
                        QStringLiteral("--output"), second}
            + reading);
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    const QMap<QString, QStringList> before = positionsIn(first);
    // An empty map would let the loop below pass without checking a single node.
    ASSERT_FALSE(before.isEmpty());
    for (const QStringList &position : before)
        EXPECT_EQ(position.size(), 3);
    // Zero iterations move nothing, so equal texts show that the start positions came from the
    // first file and were written unchanged.
    EXPECT_EQ(positionsIn(second), before);
    // Without the setting the start is random again.
    r = run({first, QStringLiteral("--iterations"), QStringLiteral("0"), QStringLiteral("--set"),
             QStringLiteral("GraphMLParser.positionAttributes="), QStringLiteral("--output"),
             second});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    // Again nothing is moved, so the difference comes from the start positions alone: x, y and z
    // in the file were not used.
    EXPECT_NE(positionsIn(second), before);
}

TEST(HeadlessSummary, PlainFileArgumentIsLaidOut)
{
    const ToolRun r = run({fixturePath("basic.graphml"), QStringLiteral("--iterations"),
                           QStringLiteral("2"), QStringLiteral("--threads"), QStringLiteral("1")});
    ASSERT_EQ(r.exitCode, 0);
    // Without --summary the member nodes is a plain number; in a summary it is an array, for which
    // toInt() would give 0.
    EXPECT_EQ(r.json.value("nodes").toInt(), 3);
    const ToolRun refused = run({fixturePath("root-svg.graphml")});
    EXPECT_EQ(refused.exitCode, 1);
}

// Runs both methods in both modes, because the name stands in a different place in each: at the
// top level for a generated graph, inside the layout object for a summary.
TEST(HeadlessSummary, NamesTheRepulsionMethodInUse)
{
    for (const QString &method : {QStringLiteral("exact"), QStringLiteral("barnes-hut")}) {
        const QString setting = QStringLiteral("Layout.Algorithm.Method=") + method;
        // The generated graph needs no input file; its size is given by the argument 100.
        const ToolRun generated = run({QStringLiteral("--generate"), QStringLiteral("100"),
                                       QStringLiteral("--iterations"), QStringLiteral("2"),
                                       QStringLiteral("--set"), setting});
        ASSERT_EQ(generated.exitCode, 0);
        EXPECT_EQ(generated.json.value("method").toString(), method);
        const ToolRun summary = run({QStringLiteral("--summary"), fixturePath("basic.graphml"),
                                     QStringLiteral("--iterations"), QStringLiteral("1"),
                                     QStringLiteral("--set"), setting});
        ASSERT_EQ(summary.exitCode, 0);
        EXPECT_EQ(summary.json.value("layout").toObject().value("method").toString(), method);
    }
}
