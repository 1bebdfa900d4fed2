// GraphML written by the program: read back it gives the same graph and the same file, other
// tools (igraph, networkx) read it, and a file that cannot be written leaves the old one.
#include "manager/GraphMLWriter.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "tests/manager/ReaderTestUtil.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Leaves the graphml element open: both tests that build a document from it append the closing tag
// themselves.
const char *const header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml>\n";

// One row of the table below. The test wraps document in header and the closing tag, loads it,
// applies edit, saves, loads the saved bytes and hands that second graph to check. Only edit is
// tested for null before it is called, so a row must bring a check.
struct RoundTripCase
{
    // Becomes the last part of the test's name, so it has to be unique among the rows and made of
    // letters, digits and underscores, which is what gtest accepts there.
    const char *name;
    // The document read first (its graph element and everything below it).
    const char *document;
    // Changes the user makes before saving; null for none.
    std::function<void(Data::Graph *)> edit;
    // Checks on the graph read back from the saved file.
    std::function<void(const Data::Graph *)> check;
};

// gtest finds this by argument-dependent lookup when it prints the parameter; without it a failing
// row would show up as a dump of the struct's bytes.
void PrintTo(const RoundTripCase &c, std::ostream *os)
{
    *os << c.name;
}

// Matches the shown name or the GraphML id, so a node can still be found by its id when its name
// differs. The search is linear and the first hit wins: a document where one node's name is
// another's id would make the result depend on the container's order. Gives a null pointer when
// nothing matches, so callers assert on it where that could happen.
osg::ref_ptr<Data::Node> nodeNamed(const Data::Graph *graph, const QString &name)
{
    for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes()) {
        if (node->getName() == name || node->getGraphMLId() == name)
            return node;
    }
    return nullptr;
}

// An ASSERT inside one of these lambdas returns from the lambda alone. The test body goes on with
// its own comparisons afterwards, so a row may stop early without hiding them.
const RoundTripCase cases[] = {
    {"Plain",
     "<graph id=\"G\"><node id=\"a\"/><node id=\"b\"/><node id=\"c\"/>"
     "<edge source=\"a\" target=\"b\"/><edge source=\"b\" target=\"c\"/></graph>",
     nullptr,
     [](const Data::Graph *g) {
         // The name is built from the id of the graph element: G is shown as "Graph G".
         EXPECT_EQ(g->getName(), QStringLiteral("Graph G"));
         EXPECT_EQ(g->getNodes()->size(), 3);
         EXPECT_EQ(g->getEdges()->size(), 2);
         EXPECT_TRUE(nodeNamed(g, "a").valid());
         // The document has no edgedefault, and its edges have to come out undirected after both
         // reads.
         for (const osg::ref_ptr<Data::Edge> &e : *g->getEdges())
             EXPECT_FALSE(e->isOriented());
     }},
    {"TypedWithData",
     "<key id=\"d0\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>"
     "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\">"
     "<default>1.5</default></key>"
     "<graph id=\"T\" edgedefault=\"undirected\">"
     "<node id=\"s\"><data key=\"type\">server</data><data key=\"d0\">Main</data></node>"
     "<node id=\"c\"><data key=\"d0\">Client</data><data key=\"type\">client</data></node>"
     "<edge id=\"e1\" source=\"s\" target=\"c\"><data key=\"type\">wire</data>"
     "<data key=\"w\">2.5</data></edge><edge source=\"c\" target=\"s\"/></graph>",
     nullptr,
     [](const Data::Graph *g) {
         const osg::ref_ptr<Data::Node> s = nodeNamed(g, "s");
         // Stops here on a missing node, as the lines below dereference it.
         ASSERT_TRUE(s.valid());
         EXPECT_EQ(s->getType()->getName(), QStringLiteral("server"));
         EXPECT_EQ(nodeNamed(g, "c")->getType()->getName(), QStringLiteral("client"));
         // The flag picks the side that is searched: true for label, declared for nodes, false for
         // weight, declared for edges. A negative result counts as not found and must not reach
         // attributeValue or at().
         const int label = g->findAttributeKey("label", true);
         ASSERT_GE(label, 0);
         EXPECT_EQ(g->attributeValue(s->getData(), label), QStringLiteral("Main"));
         const int weight = g->findAttributeKey("weight", false);
         ASSERT_GE(weight, 0);
         // The default has to survive in the key's own declaration and not just as a value copied
         // to the edges.
         EXPECT_EQ(g->getAttributeKeys().at(weight).defaultValue, QStringLiteral("1.5"));
         // Without this flag the test would pass if no edge came back with the id e1, because the
         // wire checks would never run.
         bool sawWire = false;
         for (const osg::ref_ptr<Data::Edge> &e : *g->getEdges()) {
             if (e->getGraphMLId() == QLatin1String("e1")) {
                 sawWire = true;
                 EXPECT_EQ(e->getType()->getName(), QStringLiteral("wire"));
                 EXPECT_EQ(g->attributeValue(e->getData(), weight), QStringLiteral("2.5"));
             } else {
                 // The second edge has no data element for w, so its value is the default of the
                 // key, 1.5, and not the 2.5 of its neighbour.
                 EXPECT_EQ(g->attributeValue(e->getData(), weight), QStringLiteral("1.5"));
             }
         }
         EXPECT_TRUE(sawWire);
     }},
    {"Directed",
     "<graph id=\"D\" edgedefault=\"directed\"><node id=\"a\"/><node id=\"b\"/>"
     "<edge source=\"a\" target=\"b\"><data key=\"type\">calls</data></edge>"
     "<edge source=\"b\" target=\"a\"/><edge source=\"a\" target=\"a\" directed=\"false\"/>"
     "</graph>",
     nullptr,
     [](const Data::Graph *g) {
         // Two of the three edges are directed: a to b and b to a take the graph's edgedefault,
         // while the loop on a overrides it with directed="false".
         int directed = 0;
         for (const osg::ref_ptr<Data::Edge> &e : *g->getEdges()) {
             directed += e->isOriented() ? 1 : 0;
             // The type calls becomes calls_directed on an oriented edge. This graph has been read
             // twice, so the exact name also shows that the suffix is not added a second time to a
             // saved type.
             if (e->isOriented() && e->getSrcNode() == nodeNamed(g, "a")
                 && e->getDstNode() == nodeNamed(g, "b")) {
                 EXPECT_EQ(e->getType()->getName(), QStringLiteral("calls_directed"));
             }
         }
         EXPECT_EQ(directed, 2);
         EXPECT_EQ(g->getEdges()->size(), 3);
     }},
    {"MetaNodes",
     "<graph id=\"M\"><node id=\"a\"/><node id=\"b\"/><node id=\"c\"/>"
     "<edge source=\"a\" target=\"b\"/></graph>",
     [](Data::Graph *g) {
         // As Add meta node does with a and b picked.
         osg::ref_ptr<Data::Node> meta =
             g->addNode(QStringLiteral("metaNode"), g->getNodeMetaType(), osg::Vec3f(4, 5, 6));
         // Each picked node is the source and the meta node the destination; the last argument
         // makes the edge oriented. The check below relies on all three.
         for (const char *picked : {"a", "b"})
             g->addEdge(QStringLiteral("metaEdge"), nodeNamed(g, picked), meta,
                        g->getEdgeMetaType(), true);
     },
     [](const Data::Graph *g) {
         // Three nodes and one edge, as in the document: the meta node and its two edges must come
         // back in their own containers and not be counted among the ordinary ones.
         EXPECT_EQ(g->getNodes()->size(), 3);
         EXPECT_EQ(g->getEdges()->size(), 1);
         // Asserted because first() may not be called on an empty container.
         ASSERT_EQ(g->getMetaNodes()->size(), 1);
         const osg::ref_ptr<Data::Node> meta = g->getMetaNodes()->first();
         EXPECT_EQ(meta->getName(), QStringLiteral("metaNode"));
         EXPECT_TRUE(meta->getType()->isMeta());
         EXPECT_EQ(meta->getTargetPosition(), osg::Vec3f(4, 5, 6));
         ASSERT_EQ(g->getMetaEdges()->size(), 2);
         for (const osg::ref_ptr<Data::Edge> &e : *g->getMetaEdges()) {
             EXPECT_EQ(e->getName(), QStringLiteral("metaEdge"));
             EXPECT_EQ(e->getDstNode(), meta);
             EXPECT_TRUE(e->isOriented());
         }
     }},
    {"FixedAndColoured",
     "<graph id=\"F\"><node id=\"a\"/><node id=\"b\"/><edge source=\"a\" target=\"b\"/>"
     "</graph>",
     [](Data::Graph *g) {
         const osg::ref_ptr<Data::Node> a = nodeNamed(g, "a");
         a->setFixed(true);
         a->setTargetPosition(osg::Vec3f(1.5f, -2.25f, 3.0f));
         // The drawn position is the target times the distance scale of 3 from SetUp: 1.5 gives
         // 4.5, -2.25 gives -6.75 and 3 gives 9. The saved drawn position therefore leads back to
         // the target the check expects.
         a->setCurrentPosition(osg::Vec3f(4.5f, -6.75f, 9.0f));
         // The check compares with exact equality, so the file has to keep the channels unrounded.
         // Stored as a byte, 0.25 would come back as 64/255, about 0.251, and fail.
         nodeNamed(g, "b")->setColor(osg::Vec4f(0.25f, 0.5f, 0.75f, 1.0f));
         g->getEdges()->first()->setEdgeColor(osg::Vec4f(1, 0, 0, 0.5f));
     },
     [](const Data::Graph *g) {
         const osg::ref_ptr<Data::Node> a = nodeNamed(g, "a");
         EXPECT_TRUE(a->isFixed());
         // The fixed flag alone is not enough: the node must also have its square, and the square
         // must be attached as a drawable.
         EXPECT_TRUE(a->getSquarePointer() && a->containsDrawable(a->getSquarePointer()));
         EXPECT_EQ(a->getTargetPosition(), osg::Vec3f(1.5f, -2.25f, 3.0f));
         // Guards against the fixed state being spread from a to nodes that never had it.
         EXPECT_FALSE(nodeNamed(g, "b")->isFixed());
         EXPECT_EQ(nodeNamed(g, "b")->getColor(), osg::Vec4f(0.25f, 0.5f, 0.75f, 1.0f));
         EXPECT_EQ(g->getEdges()->first()->getEdgeColor(), osg::Vec4f(1, 0, 0, 0.5f));
     }},
    // The colour view applied: the type took the colour all its nodes have, which a reader
    // does not give it again, so the nodes keep theirs in the file.
    {"ColourGivenToAType",
     "<graph id=\"T\"><node id=\"a\"/><node id=\"b\"/><edge source=\"a\" target=\"b\"/>"
     "</graph>",
     [](Data::Graph *g) {
         const osg::Vec4f green(0.125f, 0.75f, 0.25f, 1.0f);
         for (const char *name : {"a", "b"})
             nodeNamed(g, name)->setColor(green);
         nodeNamed(g, "a")->getType()->setSettingsColor(green);
     },
     [](const Data::Graph *g) {
         for (const char *name : {"a", "b"})
             EXPECT_EQ(nodeNamed(g, name)->getColor(), osg::Vec4f(0.125f, 0.75f, 0.25f, 1.0f))
                 << name;
         // The edge kept its type's colour, which the reader gives it again.
         const osg::ref_ptr<Data::Edge> edge = g->getEdges()->first();
         EXPECT_EQ(edge->getEdgeColor(), edge->getType()->getSettingsColor());
     }},
    {"UnusualCharacters",
     "<key id=\"k &amp; &lt;1&gt;\" for=\"all\" attr.name=\"note &quot;x&quot;\"/>"
     "<graph id=\"Ž &amp; co\"><node id=\"uzel &quot;1&quot;\"><data key=\"k &amp; &lt;1&gt;\">"
     "a &lt;b&gt; &amp; 'c' \"d\" ✓ 漢字 <![CDATA[]]]]><![CDATA[>]]></data></node>"
     "<node id=\"ünï cödé\"><data key=\"type\">typ ěšč</data></node>"
     "<edge id=\"e &amp; 1\" source=\"uzel &quot;1&quot;\" target=\"ünï cödé\">"
     "<data key=\"k &amp; &lt;1&gt;\">line\nbreak</data></edge></graph>",
     nullptr,
     [](const Data::Graph *g) {
         EXPECT_EQ(g->getName(), QStringLiteral("Graph Ž & co"));
         const osg::ref_ptr<Data::Node> first = nodeNamed(g, "uzel \"1\"");
         ASSERT_TRUE(first.valid());
         // This key is declared for all, so it is found on the node side, and the same index
         // serves for the edge's value below.
         const int note = g->findAttributeKey("note \"x\"", true);
         ASSERT_GE(note, 0);
         // The two CDATA sections hold "]]" and ">", which join to "]]>". XML does not allow that
         // sequence as it stands in plain text, so the writer has to escape it for the second read
         // to succeed.
         EXPECT_EQ(g->attributeValue(first->getData(), note),
                   QStringLiteral("a <b> & 'c' \"d\" ✓ 漢字 ]]>"));
         EXPECT_EQ(nodeNamed(g, "ünï cödé")->getType()->getName(), QStringLiteral("typ ěšč"));
         ASSERT_EQ(g->getEdges()->size(), 1);
         EXPECT_EQ(g->getEdges()->first()->getGraphMLId(), QStringLiteral("e & 1"));
         // The line break sits in element text, where XML keeps it; in an attribute value a reader
         // would turn it into a space.
         EXPECT_EQ(g->attributeValue(g->getEdges()->first()->getData(), note),
                   QStringLiteral("line\nbreak"));
     }},
};

class GraphMLWriterTest : public ::testing::TestWithParam<RoundTripCase>
{
protected:
    // The values go to the shared ConfigStore, which the loader and the writer both work from, and
    // they stay there after the test until something sets them again.
    void SetUp() override
    {
        ReaderTestUtil::useReaderSettings();
        App::ConfigStore *config = App::ConfigStore::getInstance();
        // Names the attributes taken as coordinates, so that the positions in the saved file come
        // back as start positions of the nodes.
        config->setValue("GraphMLParser.positionAttributes", "x,y,z");
        config->setValue("GraphMLParser.restoreViewState", "1");
        // A scale other than 1 keeps drawn and target positions apart. With 1 they would be equal,
        // and a mix-up of the two would go unnoticed.
        config->setValue("Viewer.Display.NodeDistanceScale", "3");
    }

    // Starts from the configured writer and overrides two options only, so the rest follow the
    // settings. Both saves of a round trip go through here, which makes their bytes comparable.
    static QByteArray save(const Data::Graph *graph)
    {
        Manager::GraphMLWriter writer = Manager::GraphMLWriter::fromConfig();
        Manager::GraphMLWriter::Options options = writer.getOptions();
        options.positions = Manager::GraphMLWriter::Positions::Drawn;
        options.viewState = true;
        writer.setOptions(options);
        QByteArray bytes;
        // The buffer writes through its pointer into bytes, so bytes is declared first and
        // outlives it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // EXPECT and not ASSERT: gtest's fatal checks need a function returning void. After a
        // failure the bytes written so far are still returned.
        EXPECT_TRUE(writer.write(graph, &buffer));
        return bytes;
    }
};

// Goes from document to graph to file and round again. The edit has to come before the first save,
// and the row's check looks at the second graph, so it sees nothing but what passed through the
// file. The last step saves that second graph and asks for the same text.
TEST_P(GraphMLWriterTest, SavedFileOpensAsTheSameGraphAndSavesAsTheSameFile)
{
    const RoundTripCase &c = GetParam();
    ReaderTestUtil::Loaded first =
        ReaderTestUtil::loadBytes(QByteArray(header) + c.document + "</graphml>\n");
    ASSERT_TRUE(first.accepted && first.graph);
    if (c.edit)
        c.edit(first.graph.get());
    const QByteArray saved = save(first.graph.get());

    ReaderTestUtil::Loaded second = ReaderTestUtil::loadBytes(saved);
    ASSERT_TRUE(second.accepted && second.graph) << saved.constData();
    c.check(second.graph.get());
    // Nodes where the first graph drew them, and the same types.
    for (const osg::ref_ptr<Data::Node> &node : *first.graph->getNodes()) {
        // Looked up by GraphML id. The loop covers the ordinary nodes; meta nodes are left to the
        // row's own check.
        const osg::ref_ptr<Data::Node> again = nodeNamed(second.graph.get(), node->getGraphMLId());
        ASSERT_TRUE(again.valid()) << node->getGraphMLId().toStdString();
        // What is drawn in the first graph comes back as a target divided by the scale of 3. This
        // holds for nodes with positions set by an edit as well as for those placed by the first
        // load.
        EXPECT_EQ(again->getTargetPosition(), node->getCurrentPosition() / 3.0f);
        // Shows that the position was read from the file and not chosen anew, since the documents
        // themselves give none.
        EXPECT_TRUE(again->hasStartPosition());
        EXPECT_EQ(again->getType()->getName(), node->getType()->getName());
    }

    const QByteArray savedAgain = save(second.graph.get());
    // Anything gained or lost in one pass, such as a repeated key or a reordered element, changes
    // the second file even where no row checks for it. gtest shows a line-by-line difference for
    // two std::string values, which makes a failure readable.
    EXPECT_EQ(QString::fromUtf8(savedAgain).toStdString(), QString::fromUtf8(saved).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Graphs, GraphMLWriterTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<RoundTripCase> &param) {
                             return std::string(param.param.name);
                         });

TEST(GraphMLWriterFile, AFileThatCannotBeWrittenKeepsTheOldOneAndSaysWhy)
{
    ReaderTestUtil::useReaderSettings();
    ReaderTestUtil::Loaded loaded = ReaderTestUtil::loadFixture("basic.graphml");
    ASSERT_TRUE(loaded.graph);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Manager::GraphMLWriter writer = Manager::GraphMLWriter::fromConfig();

    // A folder that does not exist.
    QString error;
    // The writer is not expected to create the parent folders; it reports false and puts the
    // reason in error.
    EXPECT_FALSE(writer.writeFile(loaded.graph.get(), dir.filePath("no/such/g.graphml"), &error));
    EXPECT_FALSE(error.isEmpty());

    // A full disk: the old file is still there, whole.
    const QString kept = dir.filePath("kept.graphml");
    // Puts a good file in place first, so that there is old content to compare with. The error
    // argument may be left out.
    ASSERT_TRUE(writer.writeFile(loaded.graph.get(), kept));
    QFile before(kept);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();
    // On Linux this device opens normally and fails each write for lack of space, so the failure
    // comes after open(). QFile buffers its output: for a small graph the error appears only on
    // flushing, and write() still has to return false.
    if (QFileInfo::exists("/dev/full")) {
        QFile full("/dev/full");
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        EXPECT_FALSE(writer.write(loaded.graph.get(), &full));
    }
    // A folder without write permission (root may write anyway; then only the file is
    // checked to be whole).
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool refused = !writer.writeFile(loaded.graph.get(), kept, &error);
    // Restored before the assertions below, which may leave the test early: without write
    // permission QTemporaryDir could not remove its content.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile after(kept);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    if (refused)
        EXPECT_EQ(after.readAll(), old);
    else
        EXPECT_FALSE(after.readAll().isEmpty());
}

// Other tools read the saved file: the same counts and positions in igraph and networkx.
TEST(GraphMLWriterFile, IgraphAndNetworkxReadTheSavedFile)
{
    if (!QFileInfo::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3 (tools/deps.sh installs it)";
    ReaderTestUtil::useReaderSettings();
    App::ConfigStore::getInstance()->setValue("GraphMLParser.positionAttributes", "x,y,z");
    // With a scale of 1 drawn and target positions are the same, so the numbers the tools print
    // can be compared with getTargetPosition() directly.
    App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "1");
    // networkx reads no file that mixes directed and undirected edges: this one has none.
    ReaderTestUtil::Loaded loaded = ReaderTestUtil::loadBytes(
        QByteArray(header)
        + "<key id=\"d0\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>"
          "<graph id=\"N\"><node id=\"a\"><data key=\"d0\">A</data></node>"
          "<node id=\"b\"><data key=\"type\">server</data></node><node id=\"c\"/>"
          "<node id=\"d\"/><edge source=\"a\" target=\"b\"/><edge source=\"b\" "
          "target=\"c\"><data key=\"type\">wire</data></edge>"
          "<edge source=\"c\" target=\"a\"/></graph></graphml>\n");
    ASSERT_TRUE(loaded.graph);
    // Together with the fixed flag set below this puts view state into the file, so the tools have
    // to cope with that data too.
    loaded.graph->getEdges()->first()->setEdgeColor(osg::Vec4f(0.5f, 0.5f, 0.5f, 1.0f));
    int i = 0;
    for (const osg::ref_ptr<Data::Node> &node : *loaded.graph->getNodes()) {
        // Node 1 lies at (1.25, -0.5, 0.333...), node 2 at (2.5, -1, 1.333...). The thirds have no
        // exact binary form, so the digits written to the file matter.
        const osg::Vec3f p(float(i) * 1.25f, -float(i) * 0.5f, float(i * i) / 3.0f);
        // Both are set because the writer saves the drawn position while the comparison at the end
        // reads the target.
        node->setTargetPosition(p);
        node->setCurrentPosition(p);
        ++i;
    }
    loaded.graph->getNodes()->first()->setFixed(true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("saved.graphml");
    Manager::GraphMLWriter writer = Manager::GraphMLWriter::fromConfig();
    Manager::GraphMLWriter::Options options = writer.getOptions();
    options.positions = Manager::GraphMLWriter::Positions::Drawn;
    options.viewState = true;
    writer.setOptions(options);
    ASSERT_TRUE(writer.writeFile(loaded.graph.get(), file));

    // Each tool prints: nodes, edges, then "id x y z" per node.
    const char *script = R"py(
import sys
path, tool = sys.argv[1], sys.argv[2]
if tool == "igraph":
    import igraph
    g = igraph.Graph.Read_GraphML(path)
    print(g.vcount(), g.ecount())
    for v in g.vs:
        print(v["id"], v["x"], v["y"], v["z"])
else:
    import networkx
    g = networkx.read_graphml(path)
    print(g.number_of_nodes(), g.number_of_edges())
    for n, d in g.nodes(data=True):
        print(n, d["x"], d["y"], d["z"])
)py";
    for (const char *tool : {"igraph", "networkx"}) {
        QProcess python;
        // The arguments go to the process as a list, without a shell, so the path needs no
        // quoting. With -c, sys.argv[0] is "-c" itself, and file and tool follow as 1 and 2.
        python.start("/usr/bin/python3", {"-c", script, file, tool});
        ASSERT_TRUE(python.waitForFinished(60000));
        const QString err = QString::fromUtf8(python.readAllStandardError());
        // A tool that is not installed ends the script with an import error, so it fails the test
        // here and is not skipped.
        ASSERT_EQ(python.exitCode(), 0) << tool << ": " << err.toStdString();
        // Every key used is declared (igraph drops the values of undeclared ones). Only the
        // type key, shared by nodes and edges, is one igraph passes over.
        for (const QString &warning : err.split('\n', Qt::SkipEmptyParts)) {
            if (warning.contains(QLatin1String("Unknown attribute key"))) {
                EXPECT_TRUE(warning.contains(QLatin1String("'type'"))) << warning.toStdString();
            }
        }
        EXPECT_FALSE(err.contains(QLatin1String("graph3d"))) << tool << ": " << err.toStdString();
        const QStringList lines =
            QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << tool;
        // Four nodes and three edges, so the first line must read "4 3", and with a line per node
        // five lines are expected in all.
        EXPECT_EQ(lines.first(), QStringLiteral("%1 %2")
                                     .arg(loaded.graph->getNodes()->size())
                                     .arg(loaded.graph->getEdges()->size()))
            << tool;
        ASSERT_EQ(lines.size(), loaded.graph->getNodes()->size() + 1) << tool;
        for (const QString &line : lines.mid(1)) {
            // Splitting on blanks works because the ids a to d contain none.
            const QStringList parts = line.split(' ');
            ASSERT_EQ(parts.size(), 4) << tool << ": " << line.toStdString();
            const osg::ref_ptr<Data::Node> node = nodeNamed(loaded.graph.get(), parts[0]);
            ASSERT_TRUE(node.valid()) << tool << ": " << line.toStdString();
            const osg::Vec3f p = node->getTargetPosition();
            // A tolerance is needed: the value went from float to text, through the tool's own
            // number type and back to text.
            EXPECT_NEAR(parts[1].toDouble(), p.x(), 1e-5) << tool;
            EXPECT_NEAR(parts[2].toDouble(), p.y(), 1e-5) << tool;
            EXPECT_NEAR(parts[3].toDouble(), p.z(), 1e-5) << tool;
        }
    }
}

} // namespace
