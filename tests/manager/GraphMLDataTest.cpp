/*
 * Checks what becomes of GraphML attributes once a document is loaded: the key declarations and
 * data kept on the graph, the labels chosen from them and the starting coordinates they can give
 * nodes. Apart from one test that builds its graph by hand, the tests put a small document
 * together in memory, load it through loadBytes and compare the resulting graph with compact text
 * forms or exact values. Settings live in the shared ConfigStore, so a test has to write them
 * before it loads and put them back afterwards.
 */
#include "app/ConfigStore.h"
#include "data/AttributeKey.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "layout/FRAlgorithm.h"
#include "tests/manager/ReaderTestUtil.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <ostream>
#include <tuple>

using ReaderTestUtil::loadBytes;
using ReaderTestUtil::Loaded;

namespace {

QByteArray document(const char *body)
{
    return QByteArray("<?xml version=\"1.0\"?>\n<graphml>") + body + "</graphml>";
}

// "id|for|name|type|default" per key, "-" for no default, keys joined by ";".
QString describeKeys(const Data::Graph &graph)
{
    // A key that was used but not declared gets a "?" after its default: "u||u|string|-?" is an
    // undeclared u without an element kind, named by its id and typed as a string.
    QStringList keys;
    for (const Data::AttributeKey &key : graph.getAttributeKeys()) {
        keys << QStringList{key.id, key.forWhat, key.name, key.type,
                            key.hasDefault ? key.defaultValue : QStringLiteral("-")}
                        .join(QLatin1Char('|'))
                    + (key.declared ? QString() : QStringLiteral("?"));
    }
    return keys.join(QLatin1Char(';'));
}

// "name=value" per data element under the attribute's name, joined by ";".
QString describeData(const Data::Graph &graph, const QVector<Data::DataValue> &data)
{
    QStringList pairs;
    // A value refers to its key by index in the graph's key list, not by GraphML id. An index
    // outside the list prints as "<bad key>", so it fails the comparison instead of reading past
    // the end.
    for (const Data::DataValue &value : data) {
        const QString name = value.key >= 0 && value.key < graph.getAttributeKeys().size()
                                 ? graph.getAttributeKeys().at(value.key).name
                                 : QStringLiteral("<bad key>");
        pairs << name + QLatin1Char('=') + value.value;
    }
    return pairs.join(QLatin1Char(';'));
}

// The graph must be loaded and hold at least one node; neither is checked. The map is ordered by
// id and ids rise in reading order, so this is the document's first node. The plain pointer does
// not keep the node alive, so loaded must outlive it.
Data::Node *firstNode(const Loaded &loaded)
{
    return loaded.graph->getNodes()->first().get();
}

Data::Node *lastNode(const Loaded &loaded)
{
    return loaded.graph->getNodes()->last().get();
}

struct DataCase
{
    const char *name;
    const char *body;
    const char *keys;
    const char *firstNodeData;
    const char *edgeData;
    // An attribute looked up for the last node, and the value it has there ("~": none).
    const char *lookup;
    const char *lookedUp;
    // Node names are built from key ids, as in "d0:Alpha | d2:3", while firstNodeData lists
    // attribute names, "label=Alpha;size=3". Without data the name is the node's id.
    const char *firstNodeName;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name where it
// would otherwise dump the struct's bytes.
void PrintTo(const DataCase &c, std::ostream *os)
{
    *os << c.name;
}

// In KeysWithDefaults the last node, b, has no data, so "label" gives the declared default "?". In
// SameIdForNodesAndEdges two keys have the id d0 and the element kind decides between them;
// "weight" therefore finds nothing for a node. In DataInNestedElements the data of the nested node
// a1 counts for a, and the data inside the port for b. KeyDeclaredAfterUse has its declaration
// behind the graph, yet it applies to the data read earlier.
const DataCase dataCases[] = {
    {"NoKeys",
     "<graph id=\"g\"><node id=\"a\"/><node id=\"b\"/><edge source=\"a\" target=\"b\"/></graph>",
     "", "", "", "label", "~", "a"},
    {"KeysWithDefaults",
     "<key id=\"d0\" for=\"node\" attr.name=\"label\" attr.type=\"string\"><default>?</default>"
     "</key><key id=\"d1\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\">"
     "<default>1.5</default></key><key id=\"d2\" for=\"node\" attr.name=\"size\" "
     "attr.type=\"int\"/><graph id=\"g\"><node id=\"a\"><data key=\"d0\">Alpha</data>"
     "<data key=\"d2\">3</data></node><node id=\"b\"/><edge source=\"a\" target=\"b\">"
     "<data key=\"d1\">2</data></edge></graph>",
     "d0|node|label|string|?;d1|edge|weight|double|1.5;d2|node|size|int|-", "label=Alpha;size=3",
     "weight=2", "label", "?", "d0:Alpha | d2:3"},
    {"KeyForAll",
     "<key id=\"n\" for=\"all\" attr.name=\"name\"/><graph id=\"g\"><node id=\"a\">"
     "<data key=\"n\">A</data></node><node id=\"b\"><data key=\"n\">B</data></node>"
     "<edge source=\"a\" target=\"b\"><data key=\"n\">A-B</data></edge></graph>",
     "n|all|name|string|-", "name=A", "name=A-B", "NAME", "B", "n:A"},
    {"DataInNestedElements",
     "<key id=\"d0\" for=\"node\" attr.name=\"label\"/><key id=\"d1\" for=\"node\" "
     "attr.name=\"inner\"/><graph id=\"g\"><node id=\"a\"><data key=\"d0\">x</data>"
     "<graph id=\"sub\"><node id=\"a1\"><data key=\"d1\">y</data></node></graph></node>"
     "<node id=\"b\"><port name=\"p\"><data key=\"d1\">z</data></port></node></graph>",
     "d0|node|label|string|-;d1|node|inner|string|-", "label=x;inner=y", "", "inner", "z",
     "d0:x | d1:y"},
    {"KeyDeclaredAfterUse",
     "<graph id=\"g\"><node id=\"a\"><data key=\"w\">5</data><data key=\"u\">q</data></node>"
     "</graph><key id=\"w\" for=\"node\" attr.name=\"weight\" attr.type=\"int\"/>",
     "w|node|weight|int|-;u||u|string|-?", "weight=5;u=q", "", "u", "q", "w:5 | u:q"},
    {"SameIdForNodesAndEdges",
     "<key id=\"d0\" for=\"node\" attr.name=\"label\"/><key id=\"d0\" for=\"edge\" "
     "attr.name=\"weight\"/><graph id=\"g\"><node id=\"a\"><data key=\"d0\">A</data></node>"
     "<edge source=\"a\" target=\"a\"><data key=\"d0\">7</data></edge></graph>",
     "d0|node|label|string|-;d0|edge|weight|string|-", "label=A", "weight=7", "weight", "~",
     "d0:A"},
    {"KeyWithoutAttributeName",
     "<key id=\"d6\" for=\"node\" yfiles.type=\"nodegraphics\"/><graph id=\"g\"><node id=\"a\">"
     "<data key=\"d6\"><shape>box</shape></data></node></graph>",
     "d6|node|d6|string|-", "d6=box", "", "d6", "box", "d6:box"},
};

// Each document is read in order and in chunks of a few bytes.
class ReaderData : public ::testing::TestWithParam<std::tuple<DataCase, ReaderTestUtil::ReadWay>>
{
protected:
    void SetUp() override { ReaderTestUtil::useReaderSettings(std::get<1>(GetParam())); }
    // Called without a way of reading, so that the one chosen for this test does not carry over
    // into later ones.
    void TearDown() override { ReaderTestUtil::useReaderSettings(); }
};

} // namespace

TEST_P(ReaderData, KeepsDeclarationsAndDataInDocumentOrder)
{
    const DataCase &c = std::get<0>(GetParam());
    const Loaded loaded = loadBytes(document(c.body));
    ASSERT_TRUE(loaded.accepted);
    const Data::Graph &graph = *loaded.graph;
    EXPECT_EQ(describeKeys(graph), QString::fromUtf8(c.keys));
    EXPECT_EQ(describeData(graph, firstNode(loaded)->getData()),
              QString::fromUtf8(c.firstNodeData));
    // A case that expects edge data must produce an edge. Otherwise the block below would be
    // skipped and the expectation would go unchecked.
    ASSERT_FALSE(graph.getEdges()->isEmpty() && *c.edgeData);
    if (!graph.getEdges()->isEmpty()) {
        EXPECT_EQ(describeData(graph, graph.getEdges()->first()->getData()),
                  QString::fromUtf8(c.edgeData));
    }
    const QString value = graph.attributeValue(
        lastNode(loaded)->getData(), graph.findAttributeKey(QString::fromUtf8(c.lookup), true));
    // Qt compares a null and an empty QString as equal, so isNull is needed to tell a missing
    // value from an empty one.
    if (QByteArray(c.lookedUp) == "~")
        EXPECT_TRUE(value.isNull()) << value.toStdString();
    else
        EXPECT_EQ(value, QString::fromUtf8(c.lookedUp));
    // The names stay as they were built before.
    EXPECT_EQ(firstNode(loaded)->getName(), QString::fromUtf8(c.firstNodeName));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ReaderData,
    ::testing::Combine(::testing::ValuesIn(dataCases),
                       ::testing::Values(ReaderTestUtil::ReadWay::InOrder,
                                         ReaderTestUtil::ReadWay::InChunks)),
    [](const ::testing::TestParamInfo<std::tuple<DataCase, ReaderTestUtil::ReadWay>> &param) {
        // The way of reading is part of the name because each document occurs once per way, and
        // names within a suite must be unique.
        return std::string(std::get<0>(param.param).name)
               + ReaderTestUtil::readWayName(std::get<1>(param.param));
    });

// Ids are kept as text, inner blanks included, and "n 1" must still match as an edge's source and
// target. An edge without an id attribute reports a null id, not an invented one.
TEST(ReaderDataIds, ElementsKeepTheirIdsAsWritten)
{
    ReaderTestUtil::useReaderSettings();
    const Loaded loaded = loadBytes(
        document("<graph id=\"g\"><node id=\"n 1\"/><node id=\"n2\"/><edge id=\"e1\" "
                 "source=\"n 1\" target=\"n2\"/><edge source=\"n2\" target=\"n 1\"/></graph>"));
    ASSERT_TRUE(loaded.accepted);
    EXPECT_EQ(firstNode(loaded)->getGraphMLId(), QStringLiteral("n 1"));
    EXPECT_EQ(lastNode(loaded)->getGraphMLId(), QStringLiteral("n2"));
    EXPECT_EQ(loaded.graph->getEdges()->first()->getGraphMLId(), QStringLiteral("e1"));
    EXPECT_TRUE(loaded.graph->getEdges()->last()->getGraphMLId().isNull());
}

TEST(ReaderDataSharing, RepeatedValuesShareOneString)
{
    ReaderTestUtil::useReaderSettings();
    QByteArray body = "<key id=\"k\" for=\"node\" attr.name=\"kind\"/><graph id=\"g\">";
    for (int i = 0; i < 50; ++i)
        body += "<node id=\"n" + QByteArray::number(i) + "\"><data key=\"k\">same</data></node>";
    body += "</graph>";
    const Loaded loaded = loadBytes(document(body.constData()));
    ASSERT_TRUE(loaded.accepted);
    const QString &first = firstNode(loaded)->getData().at(0).value;
    const QString &last = lastNode(loaded)->getData().at(0).value;
    EXPECT_EQ(first, QStringLiteral("same"));
    // Copies of a QString share one buffer, so equal addresses show that the first and the last of
    // the 50 nodes hold the same string and not two equal ones. Reading the address through
    // constData does not detach the buffer.
    EXPECT_EQ(first.constData(), last.constData());
}

// The keys get indexes 0, 1 and 2 in the order given to setAttributeKeys. Their names and ids
// overlap: "label" is, apart from case, the name of key 0 and also the id of key 1, while "d0" is
// the id of key 0 and the name of key 2. Passing true asks for nodes, false for edges.
TEST(GraphAttributes, LookUpByNameThenIdRespectingFor)
{
    Data::Graph graph(1, QStringLiteral("g"), 0, 0, nullptr);
    Data::AttributeKey label{QStringLiteral("d0"),
                             QStringLiteral("node"),
                             QStringLiteral("Label"),
                             QStringLiteral("string"),
                             QString(),
                             false};
    Data::AttributeKey weight{QStringLiteral("label"),  QStringLiteral("edge"),
                              QStringLiteral("weight"), QStringLiteral("double"),
                              QStringLiteral("1"),      true};
    Data::AttributeKey any{QStringLiteral("d2"),     QString(), QStringLiteral("d0"),
                           QStringLiteral("string"), QString(), false};
    graph.setAttributeKeys({label, weight, any});
    EXPECT_EQ(graph.findAttributeKey(QStringLiteral("label"), true), 0);
    // For edges, no name matches, so the key id "label" does.
    EXPECT_EQ(graph.findAttributeKey(QStringLiteral("LABEL"), false), 1);
    EXPECT_EQ(graph.findAttributeKey(QStringLiteral("weight"), true), -1);
    // A name match wins over an id match.
    EXPECT_EQ(graph.findAttributeKey(QStringLiteral("d0"), true), 2);
    EXPECT_EQ(graph.findAttributeKey(QStringLiteral("none"), true), -1);
    // There is a value for key 2 alone, so the other lookups fall back: key 1 gives its default
    // "1", key 0 has no default and gives null, and 7 and -1 lie outside the key list and give
    // null too.
    const QVector<Data::DataValue> data{{2, QStringLiteral("v")}};
    EXPECT_EQ(graph.attributeValue(data, 2), QStringLiteral("v"));
    EXPECT_EQ(graph.attributeValue(data, 1), QStringLiteral("1"));
    EXPECT_TRUE(graph.attributeValue(data, 0).isNull());
    EXPECT_TRUE(graph.attributeValue(data, 7).isNull());
    EXPECT_TRUE(graph.attributeValue(data, -1).isNull());
}

namespace {

struct LabelCase
{
    const char *name;
    // "Viewer.Labels.Attributes"; null: the setting is absent.
    const char *setting;
    const char *nodeData;
    const char *label;
};
void PrintTo(const LabelCase &c, std::ostream *os)
{
    *os << c.name;
}

// Entries are separated by commas, trimmed and matched without regard to case, so " LABEL " finds
// "Label". The first entry with a non-empty value wins, and a declared default counts: "caption"
// gives "none" without any data. "title" matches by key id, as that key is named "heading". If no
// entry yields a value, the node's name is used, "d9:x", which without data is its id, "a".
const LabelCase labelCases[] = {
    {"AbsentSettingKeepsTheName", nullptr, "<data key=\"d0\">Alpha</data>", "d0:Alpha"},
    {"FirstListedAttributeWins", "label,name",
     "<data key=\"d1\">Bob</data><data key=\"d0\">Alpha</data>", "Alpha"},
    {"NamesMatchWhateverTheirCase", " LABEL ", "<data key=\"d0\">Alpha</data>", "Alpha"},
    {"NextWhenTheFirstIsMissing", "label,name", "<data key=\"d1\">Bob</data>", "Bob"},
    {"EmptyValueIsPassedOver", "label,name", "<data key=\"d0\"></data><data key=\"d1\">Bob</data>",
     "Bob"},
    {"KeyIdMatchesWhenNoNameDoes", "title", "<data key=\"title\">Intro</data>", "Intro"},
    {"DefaultValueCounts", "caption", "", "none"},
    {"NoneOfThemGivesTheName", "label,name,title,id", "<data key=\"d9\">x</data>", "d9:x"},
    {"NoDataGivesTheId", "label,name,title,id", "", "a"},
    {"LongLabelIsBrokenIntoLines", "name", "<data key=\"d1\">a b c d e</data>", "a b c\nd e"},
};

class LabelChoice : public ::testing::TestWithParam<LabelCase>
{
protected:
    void SetUp() override { ReaderTestUtil::useReaderSettings(); }
    void TearDown() override { ReaderTestUtil::useReaderSettings(); }
};

// The edge runs from a to itself, so one node is enough. Of the four keys d1 applies to all
// elements and the rest to nodes, a difference the edge test depends on.
QByteArray labelDocument(const char *nodeData, const char *edgeData)
{
    return document(
        (QByteArray("<key id=\"d0\" for=\"node\" attr.name=\"Label\"/>"
                    "<key id=\"d1\" for=\"all\" attr.name=\"name\"/>"
                    "<key id=\"title\" for=\"node\" attr.name=\"heading\"/>"
                    "<key id=\"d3\" for=\"node\" attr.name=\"caption\"><default>none</default>"
                    "</key><graph id=\"g\"><node id=\"a\">")
         + nodeData + "</node><edge source=\"a\" target=\"a\">" + edgeData + "</edge></graph>")
            .constData());
}

} // namespace

TEST_P(LabelChoice, ShowsTheFirstListedAttributeTheNodeHas)
{
    const LabelCase &c = GetParam();
    App::ConfigStore::getInstance()->setValue(QStringLiteral("Viewer.Labels.Attributes"),
                                              c.setting ? QString::fromUtf8(c.setting) : QString());
    const Loaded loaded = loadBytes(labelDocument(c.nodeData, ""));
    ASSERT_TRUE(loaded.accepted);
    EXPECT_EQ(firstNode(loaded)->getLabelText(), QString::fromUtf8(c.label));
}

INSTANTIATE_TEST_SUITE_P(Settings, LabelChoice, ::testing::ValuesIn(labelCases),
                         [](const ::testing::TestParamInfo<LabelCase> &param) {
                             return std::string(param.param.name);
                         });

// "label" is listed first, but the edge has no value for it in the first document, so the next
// entry, "name", declared for all elements, supplies "Link".
TEST(LabelChoiceEdges, EdgesUseTheAttributesThatApplyToEdges)
{
    ReaderTestUtil::useReaderSettings();
    App::ConfigStore::getInstance()->setValue(QStringLiteral("Viewer.Labels.Attributes"),
                                              QStringLiteral("label,name"));
    Loaded loaded = loadBytes(labelDocument("", "<data key=\"d1\">Link</data>"));
    ASSERT_TRUE(loaded.accepted);
    EXPECT_EQ(loaded.graph->getEdges()->first()->getLabelText(), QStringLiteral("Link"));
    // "label" is declared for nodes only: the edge keeps its name.
    loaded = loadBytes(labelDocument("", "<data key=\"d0\">Node only</data>"));
    ASSERT_TRUE(loaded.accepted);
    EXPECT_EQ(loaded.graph->getEdges()->first()->getLabelText(), QStringLiteral("d0:Node only"));
    // A plain TEST has no TearDown, and the label list would otherwise stay in the shared
    // ConfigStore.
    ReaderTestUtil::useReaderSettings();
}

namespace {

class StartPositions : public ::testing::Test
{
protected:
    void SetUp() override { ReaderTestUtil::useReaderSettings(); }
    void TearDown() override { ReaderTestUtil::useReaderSettings(); }

    // Writes the setting first, since it has to be in place when the bytes are read. The nodes
    // differ in what they offer: full has three usable coordinates, its z stored under the id d2
    // with blanks around it; flat lacks z; text has an x that is no number; huge has an x that
    // fits a double but not a float; none has no data.
    static Loaded load(const QString &setting)
    {
        App::ConfigStore::getInstance()->setValue(
            QStringLiteral("GraphMLParser.positionAttributes"), setting);
        return loadBytes(
            document("<key id=\"x\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>"
                     "<key id=\"y\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/>"
                     "<key id=\"d2\" for=\"node\" attr.name=\"Z\" attr.type=\"double\"/>"
                     "<graph id=\"g\">"
                     "<node id=\"full\"><data key=\"x\">1.5</data><data key=\"y\">-2</data>"
                     "<data key=\"d2\"> 3e1 </data></node>"
                     "<node id=\"flat\"><data key=\"x\">4</data><data key=\"y\">5</data></node>"
                     "<node id=\"text\"><data key=\"x\">left</data><data key=\"y\">5</data></node>"
                     "<node id=\"huge\"><data key=\"x\">1e300</data><data key=\"y\">5</data></node>"
                     "<node id=\"none\"/></graph>"));
    }

    // Searches by the id written in the document, not by the number that keys the map. The result
    // is null if no node has that id.
    static Data::Node *byId(const Loaded &loaded, const char *id)
    {
        for (const auto &node : *loaded.graph->getNodes()) {
            if (node->getGraphMLId() == QLatin1String(id))
                return node.get();
        }
        return nullptr;
    }
};

} // namespace

TEST_F(StartPositions, NumericCoordinatesPlaceTheNodesAndTheLayoutKeepsThem)
{
    const Loaded loaded = load(QStringLiteral("x,y,z"));
    ASSERT_TRUE(loaded.accepted);
    Layout::FRAlgorithm alg;
    // This has to run before positions are compared: it gives nodes without a start position a
    // random place and must leave the placed ones where they are.
    alg.SetGraph(loaded.graph.get());
    Data::Node *full = byId(loaded, "full");
    Data::Node *flat = byId(loaded, "flat");
    ASSERT_TRUE(full && flat);
    EXPECT_TRUE(full->hasStartPosition());
    EXPECT_EQ(full->getTargetPosition(), osg::Vec3f(1.5f, -2.0f, 30.0f));
    // A missing z is 0.
    EXPECT_EQ(flat->getTargetPosition(), osg::Vec3f(4.0f, 5.0f, 0.0f));
    // One unusable coordinate discards the whole position: text and huge both have a valid y of 5
    // and still count as unplaced.
    for (const char *id : {"text", "huge", "none"}) {
        Data::Node *node = byId(loaded, id);
        ASSERT_TRUE(node) << id;
        EXPECT_FALSE(node->hasStartPosition()) << id;
        EXPECT_NE(node->getTargetPosition(), osg::Vec3f(0, 0, 0)) << id;
    }
}

TEST_F(StartPositions, AbsentSettingLeavesTheRandomStart)
{
    const Loaded loaded = load(QString());
    ASSERT_TRUE(loaded.accepted);
    for (const auto &node : *loaded.graph->getNodes())
        EXPECT_FALSE(node->hasStartPosition());
    Layout::FRAlgorithm alg;
    alg.SetGraph(loaded.graph.get());
    EXPECT_NE(byId(loaded, "full")->getTargetPosition(), osg::Vec3f(1.5f, -2.0f, 30.0f));
}

TEST_F(StartPositions, YEdNodeBoxesPlaceNodesWithoutPositionAttributes)
{
    // The y prefix is not bound to a namespace, and the document must be accepted all the same. It
    // declares no x, y or z attribute, which leaves the Geometry element as the source of a
    // position.
    const QByteArray yed = document(
        "<key id=\"d6\" for=\"node\" yfiles.type=\"nodegraphics\"/><graph id=\"G\">"
        "<node id=\"box\"><data key=\"d6\"><y:ShapeNode><y:Geometry height=\"30.0\" "
        "width=\"40.0\" x=\"100.0\" y=\"200.0\"/><y:NodeLabel>A</y:NodeLabel></y:ShapeNode>"
        "</data></node>"
        "<node id=\"bad\"><data key=\"d6\"><y:ShapeNode><y:Geometry x=\"left\" y=\"1\"/>"
        "</y:ShapeNode></data></node><node id=\"plain\"/></graph>");
    App::ConfigStore *config = App::ConfigStore::getInstance();
    config->setValue(QStringLiteral("GraphMLParser.positionAttributes"), QStringLiteral("x,y,z"));
    Loaded loaded = loadBytes(yed);
    ASSERT_TRUE(loaded.accepted);
    // The box's centre, y turned to point up.
    EXPECT_TRUE(byId(loaded, "box")->hasStartPosition());
    // The x is 100 + 40 / 2 = 120. The y is 200 + 30 / 2 = 215 and changes its sign, because it
    // grows downwards in the document.
    EXPECT_EQ(byId(loaded, "box")->getTargetPosition(), osg::Vec3f(120.0f, -215.0f, 0.0f));
    EXPECT_FALSE(byId(loaded, "bad")->hasStartPosition());
    EXPECT_FALSE(byId(loaded, "plain")->hasStartPosition());
    // The box's text stays the node's data and name.
    EXPECT_EQ(byId(loaded, "box")->getName(), QStringLiteral("d6:A"));

    // The same setting governs the boxes as well: with a null value the same bytes give no start
    // position.
    config->setValue(QStringLiteral("GraphMLParser.positionAttributes"), QString());
    loaded = loadBytes(yed);
    ASSERT_TRUE(loaded.accepted);
    EXPECT_FALSE(byId(loaded, "box")->hasStartPosition());
}
