/*
 * Tests how the GraphML reader turns documents into graphs: which ones it refuses and, for the
 * rest, the ids, names, types, colours, directions and progress values that come out. Documents
 * are fixture files or bytes built in the test; most go through loadFixture or loadBytes into a
 * Loaded, whose graph is then inspected with small helpers, while a few tests drive the reader
 * directly to see its error and its document. Types, nodes and edges take their ids from one
 * counter, so the exact ids checked here also pin the order of creation. The parameterised suites
 * run the same expectations for both ways of reading, whose results must not differ.
 */
#include "manager/GraphMLReader.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/GraphLayout.h"
#include "data/Node.h"
#include "data/Type.h"
#include "tests/common/TestUtil.h"
#include "tests/manager/ReaderTestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

using ReaderTestUtil::colourOf;
using ReaderTestUtil::fixture;
using ReaderTestUtil::loadBytes;
using ReaderTestUtil::Loaded;
using ReaderTestUtil::loadFixture;

namespace {

// Every case reads its documents in order and again in chunks of a few bytes (a chunk per
// element), the way big files are read on several threads.
class GraphMLReaderTest : public ::testing::TestWithParam<ReaderTestUtil::ReadWay>
{
protected:
    void SetUp() override { ReaderTestUtil::useReaderSettings(GetParam()); }
    void TearDown() override { ReaderTestUtil::useReaderSettings(); }
};

// The id is the number given while building, not the GraphML id. An unknown id yields a null
// pointer and leaves the map unchanged, so tests can assert on the result before using it.
Data::Node *node(const Loaded &loaded, qlonglong id)
{
    return loaded.graph->getNodes()->value(id).get();
}

Data::Edge *edge(const Loaded &loaded, qlonglong id)
{
    return loaded.graph->getEdges()->value(id).get();
}

// The map iterates by ascending id, and ids are handed out in reading order, so index 0 is the
// first edge of the document that was kept. Dropped edges leave no gap in this list.
QList<Data::Edge *> edgesInOrder(const Loaded &loaded)
{
    QList<Data::Edge *> result;
    for (const auto &e : *loaded.graph->getEdges())
        result.append(e.get());
    return result;
}

QList<Data::Node *> nodesInOrder(const Loaded &loaded)
{
    QList<Data::Node *> result;
    for (const auto &n : *loaded.graph->getNodes())
        result.append(n.get());
    return result;
}

struct RejectCase
{
    const char *name;
    const char *fixture;
};
void PrintTo(const RejectCase &c, std::ostream *os)
{
    *os << c.name;
}

class RejectedDocuments
    : public ::testing::TestWithParam<std::tuple<RejectCase, ReaderTestUtil::ReadWay>>
{
protected:
    void SetUp() override { ReaderTestUtil::useReaderSettings(std::get<1>(GetParam())); }
    void TearDown() override { ReaderTestUtil::useReaderSettings(); }
};

} // namespace

TEST_P(RejectedDocuments, IsRefusedWithNothingBuilt)
{
    const RejectCase &c = std::get<0>(GetParam());
    // A fixture that is missing would be refused too and the test would pass for the wrong reason,
    // so its presence is checked first.
    ASSERT_TRUE(QFile::exists(TestUtil::dataFile(QStringLiteral("graphml/") + c.fixture)));
    const Loaded loaded = loadFixture(QString::fromLatin1(c.fixture));
    EXPECT_FALSE(loaded.accepted);
    EXPECT_EQ(loaded.graph, nullptr);
}

// A document is taken or refused as a whole: in BadTailAfterValidGraph an error behind a usable
// graph still has to leave nothing built. The root must be named exactly graphml, with neither
// other case nor a prefix accepted. The 11 fixtures and 2 ways of reading make 22 tests.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RejectedDocuments,
    ::testing::Combine(
        ::testing::Values(RejectCase{"EmptyFile", "empty.graphml"},
                          RejectCase{"RootNamedGraphMLUppercase", "root-uppercase.graphml"},
                          RejectCase{"RootNamedSvg", "root-svg.graphml"},
                          RejectCase{"RootWithPrefix", "root-prefixed.graphml"},
                          RejectCase{"FirstGraphNested", "nested-first-graph.graphml"},
                          RejectCase{"NoGraphElement", "no-graph.graphml"},
                          RejectCase{"BadTailAfterValidGraph", "bad-tail.graphml"},
                          RejectCase{"UnclosedDocument", "unclosed.graphml"},
                          RejectCase{"TrailingContent", "trailing-content.graphml"},
                          RejectCase{"InternalEntityDeclaration", "internal-entity.graphml"},
                          RejectCase{"ParameterEntityDeclaration", "parameter-entity.graphml"}),
        ::testing::Values(ReaderTestUtil::ReadWay::InOrder, ReaderTestUtil::ReadWay::InChunks)),
    [](const ::testing::TestParamInfo<std::tuple<RejectCase, ReaderTestUtil::ReadWay>> &param) {
        return std::string(std::get<0>(param.param).name)
               + ReaderTestUtil::readWayName(std::get<1>(param.param));
    });

TEST_P(GraphMLReaderTest, ReaderKeepsTheReasonAndAnEmptyDocument)
{
    QByteArray bytes = fixture(QStringLiteral("bad-tail.graphml"));
    // QBuffer works on the given array without copying it, so bytes has to outlive the buffer.
    QBuffer buffer(&bytes);
    Manager::GraphMLReader reader(QStringLiteral("type"), QStringLiteral("type"));
    EXPECT_FALSE(reader.read(&buffer));
    EXPECT_FALSE(reader.getError().isEmpty());
    EXPECT_TRUE(reader.getDocument().nodes.isEmpty());
    EXPECT_TRUE(reader.getDocument().edges.isEmpty());
}

// Covers a path that does not exist, a file without a name and a null device. Each must come back
// as false from the same reader, without a crash.
TEST_P(GraphMLReaderTest, UnopenableFileIsRefused)
{
    QFile file(QStringLiteral("does/not/exist.graphml"));
    Manager::GraphMLReader reader(QStringLiteral("type"), QStringLiteral("type"));
    EXPECT_FALSE(reader.read(&file));
    QFile unnamed{QString()};
    EXPECT_FALSE(reader.read(&unnamed));
    EXPECT_FALSE(reader.read(nullptr));
}

// The ids follow from the order of creation: the default types edge and node take 1 and 2, node a
// takes 3, the type server 4 just before its first node b at 5, the third node 6. Then come edge
// ab 7, the type link 8 and the edges bc 9 and ca 10.
TEST_P(GraphMLReaderTest, BasicDocumentIdsNamesTypesAndDirections)
{
    const Loaded loaded = loadFixture(QStringLiteral("basic.graphml"));
    ASSERT_TRUE(loaded.accepted);
    EXPECT_EQ(loaded.graphName, QStringLiteral("Graph G"));
    Data::Graph *graph = loaded.graph.get();
    const Data::Graph::TypeMap &types = *graph->getTypes();
    ASSERT_EQ(types.size(), 4);
    EXPECT_EQ(types.value(1)->getName(), QStringLiteral("edge"));
    EXPECT_EQ(types.value(2)->getName(), QStringLiteral("node"));
    EXPECT_EQ(types.value(4)->getName(), QStringLiteral("server"));
    EXPECT_EQ(types.value(8)->getName(), QStringLiteral("link"));
    // Defaults come without a settings map: opaque yellow.
    EXPECT_EQ(colourOf(types.value(1)), QStringLiteral("1,1,0,1"));
    EXPECT_EQ(colourOf(types.value(4)), QStringLiteral("0,1,0,1"));
    // Equal to the colour of server, because the first type made for an edge starts the colour
    // cycle over again.
    EXPECT_EQ(colourOf(types.value(8)), QStringLiteral("0,1,0,1"));
    EXPECT_EQ(types.value(4)->getSettings()->value(QStringLiteral("scale")), QStringLiteral("4"));
    EXPECT_EQ(types.value(4)->getSettings()->value(QStringLiteral("textureFile")),
              QStringLiteral("img/textures/node.png"));
    EXPECT_EQ(types.value(8)->getSettings()->value(QStringLiteral("textureFile")),
              QStringLiteral("img/textures/edge.png"));

    ASSERT_EQ(graph->getNodes()->size(), 3);
    EXPECT_EQ(node(loaded, 3)->getName(), QStringLiteral("a"));
    EXPECT_EQ(node(loaded, 3)->getType(), types.value(2));
    EXPECT_EQ(node(loaded, 5)->getName(), QStringLiteral("b"));
    EXPECT_EQ(node(loaded, 5)->getType(), types.value(4));
    // Data under the type key sets the type and is left out of the name. That is why b, also a
    // server, is named by its id, while this node shows its label.
    EXPECT_EQ(node(loaded, 6)->getName(), QStringLiteral("label:Gamma"));
    EXPECT_EQ(node(loaded, 6)->getType(), types.value(4));
    // Reading alone does not place nodes; they stay at the origin until a layout is given the
    // graph.
    for (Data::Node *n : nodesInOrder(loaded))
        EXPECT_EQ(n->getTargetPosition(), osg::Vec3f(0, 0, 0));

    ASSERT_EQ(graph->getEdges()->size(), 3);
    Data::Edge *ab = edge(loaded, 7);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->getName(), QStringLiteral("ab"));
    EXPECT_TRUE(ab->isOriented());
    EXPECT_EQ(ab->getType(), types.value(1));
    EXPECT_EQ(ab->getSrcNode().get(), node(loaded, 3));
    EXPECT_EQ(ab->getDstNode().get(), node(loaded, 5));
    Data::Edge *bc = edge(loaded, 9);
    ASSERT_NE(bc, nullptr);
    EXPECT_FALSE(bc->isOriented());
    EXPECT_EQ(bc->getType(), types.value(8));
    EXPECT_EQ(bc->getName(), QStringLiteral("bc"));
    Data::Edge *ca = edge(loaded, 10);
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(ca->getName(), QStringLiteral("label:back"));
    EXPECT_TRUE(ca->isOriented());

    ASSERT_NE(graph->getSelectedLayout(), nullptr);
    EXPECT_EQ(graph->getSelectedLayout()->getName(), QStringLiteral("new Layout"));
    EXPECT_EQ(loaded.skipped, 0);
}

TEST_P(GraphMLReaderTest, FirstNodeWithoutTypeGetsIdThree)
{
    const Loaded loaded = loadFixture(QStringLiteral("no-graph-id.graphml"));
    ASSERT_TRUE(loaded.accepted);
    EXPECT_EQ(loaded.graph->getTypes()->value(1)->getName(), QStringLiteral("edge"));
    EXPECT_EQ(loaded.graph->getTypes()->value(2)->getName(), QStringLiteral("node"));
    ASSERT_NE(node(loaded, 3), nullptr);
    EXPECT_EQ(node(loaded, 3)->getName(), QStringLiteral("a"));
}

TEST_P(GraphMLReaderTest, GraphWithoutIdIsNamedGraphAndBlank)
{
    const Loaded loaded = loadFixture(QStringLiteral("no-graph-id.graphml"));
    ASSERT_TRUE(loaded.accepted);
    EXPECT_EQ(loaded.graphName, QStringLiteral("Graph "));
}

// The value has to be exactly "directed": another case, a shortened word or a missing attribute
// leaves edges undirected. basic.graphml is the counter-check, without which a reader that made no
// edge directed would pass.
TEST_P(GraphMLReaderTest, OnlyEdgedefaultDirectedMakesEdgesDirected)
{
    const struct
    {
        const char *file;
        bool directed;
    } cases[] = {{"edgedefault-undirected.graphml", false},
                 {"edgedefault-Directed.graphml", false},
                 {"edgedefault-direct.graphml", false},
                 {"edgedefault-none.graphml", false},
                 {"basic.graphml", true}};
    for (const auto &c : cases) {
        const Loaded loaded = loadFixture(QString::fromLatin1(c.file));
        ASSERT_TRUE(loaded.accepted) << c.file;
        ASSERT_FALSE(loaded.graph->getEdges()->isEmpty()) << c.file;
        EXPECT_EQ(loaded.graph->getEdges()->first()->isOriented(), c.directed) << c.file;
    }
}

TEST_P(GraphMLReaderTest, OnlyDirectedTrueOrEmptyWithDirectedDefault)
{
    const Loaded loaded = loadFixture(QStringLiteral("directed-values.graphml"));
    ASSERT_TRUE(loaded.accepted);
    const QList<Data::Edge *> edges = edgesInOrder(loaded);
    // The checks below index the list directly, so a wrong count has to end the test here.
    ASSERT_EQ(edges.size(), 6);
    EXPECT_FALSE(edges[0]->isOriented()); // false
    EXPECT_FALSE(edges[1]->isOriented()); // 1
    EXPECT_FALSE(edges[2]->isOriented()); // TRUE
    EXPECT_TRUE(edges[3]->isOriented());  // true
    EXPECT_TRUE(edges[4]->isOriented());  // empty: the default
    EXPECT_TRUE(edges[5]->isOriented());  // absent: the default
}

TEST_P(GraphMLReaderTest, NamesJoinDataAndFallBackToIds)
{
    const Loaded loaded = loadFixture(QStringLiteral("name-joining.graphml"));
    ASSERT_TRUE(loaded.accepted);
    const QList<Data::Node *> nodes = nodesInOrder(loaded);
    ASSERT_EQ(nodes.size(), 3);
    // Each data element contributes "key:text", joined by " | ". Without data a node falls back to
    // its id, and an edge to its source and target ids run together, "n1n2". A data element
    // without a key still counts and leaves the part before the colon empty.
    EXPECT_EQ(nodes[0]->getName(), QStringLiteral("d1:a | d2:b"));
    EXPECT_EQ(nodes[1]->getName(), QStringLiteral("n2"));
    EXPECT_EQ(nodes[2]->getName(), QStringLiteral(":keyless"));
    const QList<Data::Edge *> edges = edgesInOrder(loaded);
    ASSERT_EQ(edges.size(), 2);
    EXPECT_EQ(edges[0]->getName(), QStringLiteral("n1n2"));
    EXPECT_EQ(edges[1]->getName(), QStringLiteral("w:1.5"));
}

TEST_P(GraphMLReaderTest, ColoursCycleAndRestartForEdges)
{
    const Loaded loaded = loadFixture(QStringLiteral("colour-cycle.graphml"));
    ASSERT_TRUE(loaded.accepted);
    // There are six colours, so the seventh type repeats the first. With ids 1 and 2 taken by the
    // default types, t1 gets 3 and t7 gets 3 + 2 * 6 = 15.
    const QStringList expected = {QStringLiteral("0,1,0,1"), QStringLiteral("0,1,1,1"),
                                  QStringLiteral("1,0,0,1"), QStringLiteral("1,0,1,1"),
                                  QStringLiteral("1,1,0,1"), QStringLiteral("1,1,1,1"),
                                  QStringLiteral("0,1,0,1")};
    for (int i = 0; i < 7; ++i) {
        const QString name = QStringLiteral("t%1").arg(i + 1);
        const QList<Data::Type *> types = loaded.graph->getTypesByName(name);
        ASSERT_EQ(types.size(), 1) << name.toStdString();
        EXPECT_EQ(colourOf(types.first()), expected[i]) << name.toStdString();
        // Each type is created just before its node: type, node, type, node...
        EXPECT_EQ(types.first()->getId(), 3 + 2 * i);
    }
    EXPECT_EQ(colourOf(loaded.graph->getTypesByName(QStringLiteral("e1")).first()),
              QStringLiteral("0,1,0,1"));
    EXPECT_EQ(colourOf(loaded.graph->getTypesByName(QStringLiteral("e2")).first()),
              QStringLiteral("0,1,1,1"));
}

TEST_P(GraphMLReaderTest, TypeNamesAreSharedBetweenNodesAndEdges)
{
    const Loaded loaded = loadFixture(QStringLiteral("shared-types.graphml"));
    ASSERT_TRUE(loaded.accepted);
    Data::Graph *graph = loaded.graph.get();
    const QList<Data::Node *> nodes = nodesInOrder(loaded);
    const QList<Data::Edge *> edges = edgesInOrder(loaded);
    ASSERT_EQ(nodes.size(), 2);
    ASSERT_EQ(edges.size(), 4);
    // Types are compared by pointer, which shows that one object is reused and not merely a second
    // one with the same name. The name "shared" is used by a node and an edge but makes one type,
    // so the total is 4: edge, node, shared and edge_directed.
    EXPECT_EQ(nodes[0]->getType(), graph->getTypes()->value(2));
    EXPECT_EQ(edges[0]->getType(), graph->getTypes()->value(1));
    const QList<Data::Type *> directed = graph->getTypesByName(QStringLiteral("edge_directed"));
    ASSERT_EQ(directed.size(), 1);
    EXPECT_EQ(edges[1]->getType(), directed.first());
    EXPECT_EQ(edges[3]->getType(), directed.first());
    EXPECT_EQ(directed.first()->getSettings()->value(QStringLiteral("textureFile")),
              QStringLiteral("img/textures/orientedEdge0.png"));
    EXPECT_EQ(edges[2]->getType(), nodes[1]->getType());
    EXPECT_EQ(graph->getTypesByName(QStringLiteral("shared")).size(), 1);
    EXPECT_EQ(graph->getTypes()->size(), 4);
}

TEST_P(GraphMLReaderTest, DuplicateNodeIdsAddBothAndEdgesUseTheLater)
{
    const Loaded loaded = loadFixture(QStringLiteral("duplicate-ids.graphml"));
    ASSERT_TRUE(loaded.accepted);
    const QList<Data::Node *> nodes = nodesInOrder(loaded);
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes[0]->getName(), QStringLiteral("label:first"));
    EXPECT_EQ(nodes[2]->getName(), QStringLiteral("label:second"));
    const QList<Data::Edge *> edges = edgesInOrder(loaded);
    ASSERT_EQ(edges.size(), 1);
    // Both nodes with the repeated id stay in the graph, but the later one replaces the earlier in
    // the lookup by id, so the edge starts at nodes[2].
    EXPECT_EQ(edges[0]->getSrcNode().get(), nodes[2]);
    EXPECT_EQ(edges[0]->getDstNode().get(), nodes[1]);
}

TEST_P(GraphMLReaderTest, FewElementsStepFiftyProgressValues)
{
    // 3 nodes and 3 edges: step 50, so index 0 of each list.
    const Loaded basic = loadFixture(QStringLiteral("basic.graphml"));
    EXPECT_EQ(basic.progress, (QList<int>{0, 1}));

    // 60 nodes, 39 edges: indexes 0 and 50 of the nodes, 0 of the edges.
    QByteArray doc = "<graphml><graph id=\"P\">";
    for (int i = 0; i < 60; ++i)
        doc += "<node id=\"n" + QByteArray::number(i) + "\"/>";
    for (int i = 0; i < 39; ++i)
        doc += "<edge source=\"n" + QByteArray::number(i) + "\" target=\"n0\"/>";
    doc += "</graph></graphml>";
    const Loaded loaded = loadBytes(doc);
    ASSERT_TRUE(loaded.accepted);
    // The values count the reports made and are not item indexes: nodes 0 and 50 report 0 and 1,
    // and edge 0 carries on with 2. With 99 items a whole hundredth would be 0, which could not
    // serve as a step.
    EXPECT_EQ(loaded.progress, (QList<int>{0, 1, 2}));
}

TEST_P(GraphMLReaderTest, ProgressStepIsAHundredthOfAllItems)
{
    QByteArray doc = "<graphml><graph id=\"P\">";
    for (int i = 0; i < 1500; ++i)
        doc += "<node id=\"n" + QByteArray::number(i) + "\"/>";
    // The remainder keeps each target among the existing nodes, for example i = 300 gives 2100 %
    // 1500 = 600. No edge is dropped for a missing end, so all 1500 can be expected below.
    for (int i = 0; i < 1500; ++i)
        doc += "<edge source=\"n" + QByteArray::number(i) + "\" target=\"n"
               + QByteArray::number((i * 7) % 1500) + "\"/>";
    doc += "</graph></graphml>";
    const Loaded loaded = loadBytes(doc);
    ASSERT_TRUE(loaded.accepted);
    // Step 30: 50 values for the nodes, 50 for the edges, counting on.
    ASSERT_EQ(loaded.progress.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(loaded.progress[i], i);
    EXPECT_EQ(loaded.graph->getNodes()->size(), 1500);
    EXPECT_EQ(loaded.graph->getEdges()->size(), 1500);
}

TEST_P(GraphMLReaderTest, NestedGraphIsSkippedButItsDataCountsForTheOuterNode)
{
    const Loaded loaded = loadFixture(QStringLiteral("nested-graph.graphml"));
    ASSERT_TRUE(loaded.accepted);
    EXPECT_EQ(loaded.graphName, QStringLiteral("Graph outer"));
    const QList<Data::Node *> nodes = nodesInOrder(loaded);
    ASSERT_EQ(nodes.size(), 2);
    // The nested graph adds no nodes of its own, but its data elements lie below the outer node
    // and are collected for it. That applies to the name, "note:deep", and also to the type
    // checked next.
    EXPECT_EQ(nodes[0]->getName(), QStringLiteral("label:A | note:deep"));
    EXPECT_EQ(nodes[0]->getType()->getName(), QStringLiteral("innertype"));
    EXPECT_EQ(nodes[1]->getName(), QStringLiteral("b"));
    ASSERT_EQ(loaded.graph->getEdges()->size(), 1);
    EXPECT_EQ(loaded.graph->getEdges()->first()->getName(), QStringLiteral("ab"));
    // The nested nodes and edge still count as items: 4 nodes, 2 edges, step 50.
    EXPECT_EQ(loaded.progress, (QList<int>{0, 1}));
}

TEST_P(GraphMLReaderTest, DataAtAnyDepthAndOnlyDirectChildren)
{
    const Loaded loaded = loadFixture(QStringLiteral("data-deep.graphml"));
    ASSERT_TRUE(loaded.accepted);
    const QList<Data::Node *> nodes = nodesInOrder(loaded);
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes[0]->getType()->getName(), QStringLiteral("deeptype"));
    EXPECT_EQ(nodes[0]->getName(), QStringLiteral("k:v"));
    const QList<Data::Edge *> edges = edgesInOrder(loaded);
    ASSERT_EQ(edges.size(), 1);
    EXPECT_EQ(edges[0]->getType()->getName(), QStringLiteral("loop"));
}

// Text is collected for each open data element at once. With y in an inner element between x and
// z, the outer one gets "xyz" and the inner one "y"; the outer is listed first because it starts
// first.
TEST_P(GraphMLReaderTest, TextOfDataIsAllTextBelowIt)
{
    const Loaded loaded = loadFixture(QStringLiteral("text-forms.graphml"));
    ASSERT_TRUE(loaded.accepted);
    const QList<Data::Node *> nodes = nodesInOrder(loaded);
    ASSERT_EQ(nodes.size(), 3);
    // Blank-only text is dropped, CDATA kept, comments ignored.
    EXPECT_EQ(nodes[0]->getName(), QStringLiteral("label:y &   z w"));
    // An outer data element holds the text of the inner one as well; both count.
    EXPECT_EQ(nodes[1]->getName(), QStringLiteral("outer:xyz | inner:y"));
    // The text is dropped but the data element is not: the node is named "blank:" and does not
    // fall back to its id.
    EXPECT_EQ(nodes[2]->getName(), QStringLiteral("blank:"));
}

TEST_P(GraphMLReaderTest, EdgesWithAMissingEndAreDroppedAfterTheirTypes)
{
    const Loaded loaded = loadFixture(QStringLiteral("missing-ends.graphml"));
    ASSERT_TRUE(loaded.accepted);
    // An edge's type is looked up or created before its ends are checked, so a dropped edge can
    // leave a type behind. The dropped edge itself takes no id: two edges are skipped here, yet
    // the ids run from 1 to 8 without a gap.
    EXPECT_EQ(loaded.skipped, 2);
    Data::Graph *graph = loaded.graph.get();
    // edge type 1, node type 2, nodes 3 and 4; "lost" 5 (its edge dropped); edge 6; "kept" 7,
    // edge 8.
    EXPECT_EQ(graph->getTypes()->value(5)->getName(), QStringLiteral("lost"));
    EXPECT_EQ(graph->getTypes()->value(7)->getName(), QStringLiteral("kept"));
    ASSERT_EQ(graph->getEdges()->size(), 2);
    EXPECT_TRUE(graph->getEdges()->contains(6));
    EXPECT_TRUE(graph->getEdges()->contains(8));
    EXPECT_EQ(graph->getEdges()->value(8)->getType(), graph->getTypes()->value(7));
}

TEST_P(GraphMLReaderTest, ExternalDtdIsNeverFetched)
{
    const Loaded loaded = loadFixture(QStringLiteral("external-dtd.graphml"));
    // The reference to an outside DTD is no reason for refusal; the document has to load from its
    // own content.
    ASSERT_TRUE(loaded.accepted);
    EXPECT_EQ(nodesInOrder(loaded).value(0)->getName(), QStringLiteral("label:x"));
}

TEST_P(GraphMLReaderTest, DeepNestingIsRefused)
{
    // The markup is well-formed, so the depth is what must cause the refusal. The 100 levels
    // further down are the counterpart: with graphml, graph and node around them they reach a
    // depth of 103 and have to be accepted.
    const int levels = Manager::GraphMLReader::MaxDepth + 10;
    QByteArray doc = "<graphml><graph id=\"G\"><node id=\"a\">";
    for (int i = 0; i < levels; ++i)
        doc += "<x>";
    for (int i = 0; i < levels; ++i)
        doc += "</x>";
    doc += "</node></graph></graphml>";
    EXPECT_FALSE(loadBytes(doc).accepted);

    QByteArray shallow = "<graphml><graph id=\"G\"><node id=\"a\">";
    for (int i = 0; i < 100; ++i)
        shallow += "<x>";
    for (int i = 0; i < 100; ++i)
        shallow += "</x>";
    shallow += "</node></graph></graphml>";
    EXPECT_TRUE(loadBytes(shallow).accepted);
}

TEST_P(GraphMLReaderTest, NestedDataBuiltToMultiplyTextIsRefused)
{
    // 3000 nested data elements around 2 KB of text would make 6 MB of names.
    QByteArray doc = "<graphml><graph id=\"G\"><node id=\"a\">";
    for (int i = 0; i < 3000; ++i)
        doc += "<data key=\"k\">";
    // Each enclosing data element holds the inner text again, so 3000 * 2048 bytes, about 6.1
    // million, would come from a document of some 65 KB: 21 bytes of tags per level plus the text
    // once.
    doc += QByteArray(2048, 'x');
    for (int i = 0; i < 3000; ++i)
        doc += "</data>";
    doc += "</node></graph></graphml>";
    EXPECT_FALSE(loadBytes(doc).accepted);
}

TEST_P(GraphMLReaderTest, SecondGraphAndForeignElementsAreIgnored)
{
    const Loaded loaded = loadFixture(QStringLiteral("nested-graph.graphml"));
    ASSERT_TRUE(loaded.accepted);
    for (Data::Node *n : nodesInOrder(loaded))
        EXPECT_NE(n->getName(), QStringLiteral("c"));
}

TEST_P(GraphMLReaderTest, MissingTypeKeySettingTreatsEveryDataAsName)
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    // Overrides what SetUp wrote, before the document is loaded; TearDown puts it back. The data
    // key "type" is now ordinary, so no type server is created ahead of node b, which therefore
    // has id 4 here and not 5 as in the basic test.
    config->setValue(QStringLiteral("GraphMLParser.nodeTypeAttribute"), QStringLiteral("kind"));
    const Loaded loaded = loadFixture(QStringLiteral("basic.graphml"));
    ASSERT_TRUE(loaded.accepted);
    EXPECT_EQ(node(loaded, 4)->getName(), QStringLiteral("type:server"));
    EXPECT_EQ(node(loaded, 4)->getType()->getName(), QStringLiteral("node"));
}

TEST_P(GraphMLReaderTest, EveryFixtureIncludingFuzzFindingsReadsSafely)
{
    // Inputs the fuzzer once crashed on are kept as fuzz-*.graphml beside the others.
    const QDir dir(TestUtil::dataFile(QStringLiteral("graphml")));
    const QStringList files = dir.entryList({QStringLiteral("*.graphml")}, QDir::Files);
    // An empty list, for instance from a wrong data directory, would let the loop pass without
    // reading a single file.
    ASSERT_GE(files.size(), 20);
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const Loaded loaded = loadFixture(name);
        // Refusal is a valid outcome here, as the directory also holds the broken fixtures. What
        // must hold for an accepted document is that a graph exists and that both ends of each
        // edge are set.
        if (!loaded.accepted)
            continue;
        ASSERT_NE(loaded.graph, nullptr);
        for (const auto &e : *loaded.graph->getEdges()) {
            EXPECT_NE(e->getSrcNode(), nullptr);
            EXPECT_NE(e->getDstNode(), nullptr);
        }
    }
}

namespace {

// A stream that hands out its bytes and then has nothing more, without ever saying it is at
// its end (as a pipe whose writer hangs). It counts the reads it was asked for; far past any
// reasonable number it ends after all, so a reader that keeps asking fails the test instead
// of hanging it.
class EndlessQuietStream : public QIODevice
{
public:
    explicit EndlessQuietStream(QByteArray content)
        : bytes(std::move(content))
    {}

    static constexpr int Backstop = 100000;

    bool isSequential() const override { return true; }
    // QIODevice's own version would report the end of a sequential device as soon as no bytes are
    // available. This one stays false through the first 100000 reads, so the reader has to notice
    // by itself that nothing more comes.
    bool atEnd() const override { return reads > Backstop; }
    qint64 bytesAvailable() const override
    {
        // The base class adds the bytes that QIODevice has already taken into its own buffer,
        // which offset counts as handed out.
        return bytes.size() - offset + QIODevice::bytesAvailable();
    }
    int getReads() const { return reads; }

protected:
    // Hands out at most maxSize bytes and then returns 0 from each further call. For a sequential
    // device 0 means that nothing is there at the moment, whereas -1 would announce the end or an
    // error. Empty reads are counted too, as they are the ones that would go on for ever.
    qint64 readData(char *data, qint64 maxSize) override
    {
        ++reads;
        const qint64 n = std::min<qint64>(maxSize, bytes.size() - offset);
        std::memcpy(data, bytes.constData() + offset, size_t(n));
        offset += n;
        return n;
    }
    // QIODevice leaves this pure virtual, so it has to be defined; -1 reports that writing failed.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray bytes;
    // Bytes handed out so far; it runs from 0 to bytes.size() and does not go back.
    qint64 offset = 0;
    int reads = 0;
};

} // namespace

TEST_P(GraphMLReaderTest, AStreamThatStopsWithoutItsEndIsACutShortDocument)
{
    // The node is complete, but graph and graphml are left open, so the content looks usable up to
    // the point where the stream falls silent.
    EndlessQuietStream stream("<?xml version=\"1.0\"?><graphml><graph id=\"g\"><node id=\"a\"/>");
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    Manager::GraphMLReader reader(QStringLiteral("type"), QStringLiteral("type"));
    EXPECT_FALSE(reader.read(&stream));
    // Staying below the limit shows that the reader gave up by itself and was not stopped by atEnd
    // turning true.
    EXPECT_LT(stream.getReads(), EndlessQuietStream::Backstop);
    EXPECT_TRUE(reader.getError().contains(QStringLiteral("not well-formed")))
        << reader.getError().toStdString();
    EXPECT_TRUE(reader.takeDocument().nodes.isEmpty());
}

// Gives each TEST_P of this suite one run per way of reading, with the way as the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(BothWays, GraphMLReaderTest,
                         ::testing::Values(ReaderTestUtil::ReadWay::InOrder,
                                           ReaderTestUtil::ReadWay::InChunks),
                         [](const ::testing::TestParamInfo<ReaderTestUtil::ReadWay> &param) {
                             return ReaderTestUtil::readWayName(param.param);
                         });
