/*
 * Tests an edge of the data model through a small graph: the four-cornered band it is drawn as,
 * its texture coordinates, name, label, colour and links to its end nodes. A band can come from
 * three places, and the tests follow the changes between them: worked out from the ends at the
 * first read, given by hand, or read from arrays shared by a scene. Two parameterised suites vary
 * the name and the order in which optional state is set. The fixture makes a new graph for each
 * test and puts the shared settings back afterwards.
 */
#include "data/Edge.h"

#include "DataTestSupport.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using NodePtr = osg::ref_ptr<Data::Node>;
using EdgePtr = osg::ref_ptr<Data::Edge>;

class EdgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the graph, so that the graph, its type and the edges are made under known
        // settings.
        DataTest::setDefaultSettings();
        graph = std::make_unique<Data::Graph>(1, "simple", 0, 0, nullptr);
        type = graph->addType("edge");
    }
    // The settings live in a process-wide store, so a scale changed by one test would otherwise
    // reach the next.
    void TearDown() override { DataTest::setDefaultSettings(); }

    // Adds two new nodes at each call, even under the same names, so a test may call it repeatedly
    // and get separate edges.
    EdgePtr edgeBetween(const osg::Vec3f &s, const osg::Vec3f &d)
    {
        NodePtr a = graph->addNode("a", type, s);
        NodePtr b = graph->addNode("b", type, d);
        return graph->addEdge("e", a, b, type, false);
    }

    std::unique_ptr<Data::Graph> graph;
    Data::Type *type = nullptr;
};

TEST_F(EdgeTest, BandOfTheWorkedExample)
{
    EdgePtr edge = edgeBetween(osg::Vec3f(0, 0, 0), osg::Vec3f(10, 0, 0));
    // The side vector is (s - d) x z = (-10, 0, 0) x (0, 0, 1) = (0, 10, 0), brought to length 1
    // and multiplied by the edge scale 1. The corners run s + side, s - side, d - side, d + side,
    // which is the order a quad needs to go round its outline.
    const osg::Vec3Array &c = *edge->getCoordinates();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0], osg::Vec3f(0, 1, 0));
    EXPECT_EQ(c[1], osg::Vec3f(0, -1, 0));
    EXPECT_EQ(c[2], osg::Vec3f(10, -1, 0));
    EXPECT_EQ(c[3], osg::Vec3f(10, 1, 0));
    EXPECT_FLOAT_EQ(edge->getLength(), 10.0f);
    const osg::Vec2Array &t = *edge->getEdgeTexCoords();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0], osg::Vec2f(0, 1));
    EXPECT_EQ(t[1], osg::Vec2f(0, 0));
    // The texture repeats length / (2 * scale) times along the edge: 10 / 2 = 5. The source end
    // stays at 0.
    EXPECT_EQ(t[2], osg::Vec2f(5, 0));
    EXPECT_EQ(t[3], osg::Vec2f(5, 1));
    EXPECT_EQ(edge->getMode(), GLenum(GL_QUADS));
    EXPECT_EQ(edge->getFirst(), 0);
    EXPECT_EQ(edge->getCount(), 4);
}

TEST_F(EdgeTest, RepeatOfLengthSeven)
{
    EdgePtr edge = edgeBetween(osg::Vec3f(0, 0, 0), osg::Vec3f(0, 7, 0));
    EXPECT_FLOAT_EQ(edge->getLength(), 7.0f);
    // 7 / (2 * 1) = 3.5 is cut down to 3, so that only whole copies of the texture are laid along
    // the band.
    EXPECT_EQ((*edge->getEdgeTexCoords())[2], osg::Vec2f(3, 0));
    EXPECT_EQ(Data::Edge::textureRepeat(7.0f, 1.0f), 3.0f);
}

TEST_F(EdgeTest, ZeroOrAbsentEdgeScaleGivesZeroRepeat)
{
    for (const char *scale : {"0", "", "junk"}) {
        // Set before the edge is made and read. The three texts count as a scale of 0, which would
        // be a division by zero in the repeat; the expected result is 0 copies.
        App::ConfigStore::getInstance()->setValue("Viewer.Textures.EdgeScale", scale);
        EdgePtr edge = edgeBetween(osg::Vec3f(0, 0, 0), osg::Vec3f(10, 0, 0));
        const osg::Vec2Array &t = *edge->getEdgeTexCoords();
        EXPECT_EQ(t[2], osg::Vec2f(0, 0)) << scale;
        EXPECT_EQ(t[3], osg::Vec2f(0, 1)) << scale;
        // No width, but finite corners.
        EXPECT_EQ((*edge->getCoordinates())[0], osg::Vec3f(0, 0, 0)) << scale;
    }
}

TEST_F(EdgeTest, SamePlaceGivesZeroLength)
{
    EdgePtr edge = edgeBetween(osg::Vec3f(1, 1, 1), osg::Vec3f(1, 1, 1));
    // With both ends in one place the cross product is the zero vector and has no direction. The
    // corners have to fall on the point itself instead of becoming NaN.
    EXPECT_EQ(edge->getLength(), 0.0f);
    EXPECT_EQ((*edge->getEdgeTexCoords())[2].x(), 0.0f);
    EXPECT_EQ((*edge->getCoordinates())[0], osg::Vec3f(1, 1, 1));
}

// An edge works its band out when first asked: from where its ends are then, and once
// given a band it keeps that one.
TEST_F(EdgeTest, BandIsTheEndsOfTheFirstReadThenTheOneGiven)
{
    EdgePtr edge = edgeBetween(osg::Vec3f(0, 0, 0), osg::Vec3f(10, 0, 0));
    // Asking for the length doesn't fix the band: the corners read below still follow the node
    // that moves in between.
    EXPECT_FLOAT_EQ(edge->getLength(), 10.0f);
    edge->getDstNode()->setTargetPosition(osg::Vec3f(0, 4, 0));
    // Held on to so that the check after setBand() can tell whether the edge wrote into this array
    // or replaced it.
    const osg::ref_ptr<osg::Vec3Array> corners = edge->getCoordinates();
    ASSERT_EQ(corners->size(), 4u);
    // (s - d) x z = (0, -4, 0) x (0, 0, 1) = (-4, 0, 0): side (-1, 0, 0).
    EXPECT_EQ((*corners)[0], osg::Vec3f(-1, 0, 0));
    // The third corner is d - side = (0, 4, 0) - (-1, 0, 0), and the repeat below is 4 / 2 = 2.
    EXPECT_EQ((*corners)[2], osg::Vec3f(1, 4, 0));
    EXPECT_EQ((*edge->getEdgeTexCoords())[2], osg::Vec2f(2, 0));

    // Read once, the band no longer follows the ends by itself.
    edge->getDstNode()->setTargetPosition(osg::Vec3f(0, 8, 0));
    // The node now stands at y = 8, but the corner still shows the 4 of the first read.
    EXPECT_EQ((*edge->getCoordinates())[2], osg::Vec3f(1, 4, 0));
    const osg::Vec3f given[4] = {osg::Vec3f(1, 0, 0), osg::Vec3f(2, 0, 0), osg::Vec3f(3, 0, 0),
                                 osg::Vec3f(4, 0, 0)};
    const osg::Vec2f givenTex[4] = {osg::Vec2f(0, 1), osg::Vec2f(0, 0), osg::Vec2f(9, 0),
                                    osg::Vec2f(9, 1)};
    edge->setBand(given, givenTex, 3.0f);
    // Compares pointers: the array is the same one with new contents, so a holder of it sees the
    // given band.
    EXPECT_EQ(edge->getCoordinates(), corners);
    EXPECT_EQ((*corners)[3], osg::Vec3f(4, 0, 0));
    EXPECT_EQ((*edge->getEdgeTexCoords())[2], osg::Vec2f(9, 0));
    // The length is taken as handed over, not measured from the given corners.
    EXPECT_FLOAT_EQ(edge->getLength(), 3.0f);
}

TEST_F(EdgeTest, UnlinkedEdgeReadFirstLiesAtTheOrigin)
{
    EdgePtr edge = edgeBetween(osg::Vec3f(3, 3, 3), osg::Vec3f(5, 3, 3));
    // Has to come before the first read; after it, the edge would keep the band between its nodes.
    // Without ends there are still four corners, so readers can index them as usual.
    edge->unlinkNodes();
    const osg::Vec3Array &c = *edge->getCoordinates();
    ASSERT_EQ(c.size(), 4u);
    for (const osg::Vec3f &corner : c)
        EXPECT_EQ(corner, osg::Vec3f(0, 0, 0));
}

// Names of the ends' GraphML ids one after the other (what a file without edge names gives)
// are made from the ends; every other name is kept as given.
struct NameCase
{
    // Suffix of the test's name, hence unique and without spaces or punctuation.
    const char *name;
    // Null means that the node is given no GraphML id.
    const char *srcId;
    const char *dstId;
    // Null gives a null QString, which the test tells apart from the empty name.
    const char *edgeName;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

class EdgeNameTest : public EdgeTest, public ::testing::WithParamInterface<NameCase>
{};

TEST_P(EdgeNameTest, NameReadsAsGivenBeforeAndAfterUnlinking)
{
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    if (GetParam().srcId)
        a->setGraphMLId(GetParam().srcId);
    if (GetParam().dstId)
        b->setGraphMLId(GetParam().dstId);
    const QString given = GetParam().edgeName ? QString(GetParam().edgeName) : QString();
    EdgePtr edge = graph->addEdge(given, a, b, type, false);
    EXPECT_EQ(edge->getName(), given);
    // QString counts null and empty as equal, so the comparison above can't see whether a null
    // name came back as an empty one.
    EXPECT_EQ(edge->getName().isNull(), given.isNull());
    EXPECT_EQ(edge->getLabelText(), given);
    // Removal takes the ends away, and with them the ids that a name like "n1n22" is made from.
    // The name is read again below to show that it survives this.
    graph->removeEdge(edge);
    EXPECT_FALSE(edge->getSrcNode().valid());
    EXPECT_EQ(edge->getName(), given);
}

// Apart from the plain match "n1n22", the cases come close to it without being it: ids in reverse
// order, one letter more, and "n1n2", which is only its beginning. A shortcut comparing just a
// part of the name would fail on one of them.
INSTANTIATE_TEST_SUITE_P(Names, EdgeNameTest,
                         ::testing::Values(NameCase{"EndIds", "n1", "n22", "n1n22"},
                                           NameCase{"NodeNamesAsIds", "a", "b", "ab"},
                                           NameCase{"Reversed", "n1", "n22", "n22n1"},
                                           NameCase{"Longer", "n1", "n22", "n1n22x"},
                                           NameCase{"SplitElsewhere", "n1", "n22", "n1n2"},
                                           NameCase{"EndsWithoutIds", nullptr, nullptr, "ab"},
                                           NameCase{"Empty", "n1", "n2", ""},
                                           NameCase{"Null", "n1", "n2", nullptr},
                                           NameCase{"Own", "n1", "n2", "likes"}),
                         [](const ::testing::TestParamInfo<NameCase> &param) {
                             return std::string(param.param.name);
                         });

// What few edges have (data, GraphML id, stored name, view colour, label, arrays of their own
// band) is kept in blocks made when the first of them comes: whatever comes first, the
// others set before or after all stay.
struct RareStateCase
{
    // Suffix of the test's name, so it follows the same rules as in NameCase.
    const char *name;
    // Steps in order: d data, g GraphML id, v view colour, l label, b band read, u unlinked.
    const char *steps;
    // "ab" equals the ids of the two ends put together, "likes" is a name that the edge has to
    // store.
    const char *edgeName;
};

void PrintTo(const RareStateCase &c, std::ostream *os)
{
    *os << c.name;
}

class EdgeRareStateTest : public EdgeTest, public ::testing::WithParamInterface<RareStateCase>
{};

// Carries out the letters of a case in order, then checks every piece: those with a letter hold
// their value, the others still read as unset. A block made late that dropped earlier contents
// would show up here.
TEST_P(EdgeRareStateTest, EveryPieceStaysWhateverCameFirst)
{
    NodePtr a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));
    NodePtr b = graph->addNode("b", type, osg::Vec3f(10, 0, 0));
    a->setGraphMLId("a");
    b->setGraphMLId("b");
    const QString given = QString::fromUtf8(GetParam().edgeName);
    EdgePtr edge = graph->addEdge(given, a, b, type, false);
    const osg::Vec4f view(0.25f, 0.5f, 0.75f, 1.0f);
    const std::string steps = GetParam().steps;
    for (char step : steps) {
        switch (step) {
        case 'd':
            edge->setData({Data::DataValue{3, QStringLiteral("w")}});
            break;
        case 'g':
            edge->setGraphMLId(QStringLiteral("e7"));
            break;
        case 'v':
            edge->setViewColor(view);
            break;
        case 'l':
            edge->createLabel(QStringLiteral("label"));
            break;
        case 'b':
            // The read itself is the step, since the band is worked out when first asked for.
            ASSERT_EQ(edge->getCoordinates()->size(), 4u);
            break;
        case 'u':
            graph->removeEdge(edge);
            break;
        }
    }
    const auto has = [&](char step) { return steps.find(step) != std::string::npos; };
    EXPECT_EQ(edge->getName(), given);
    EXPECT_EQ(edge->getData().size(), has('d') ? 1 : 0);
    if (has('d')) {
        EXPECT_EQ(edge->getData().front().value, QStringLiteral("w"));
    }
    EXPECT_EQ(edge->getGraphMLId(), has('g') ? QStringLiteral("e7") : QString());
    EXPECT_EQ(edge->hasViewColor(), has('v'));
    if (has('v')) {
        EXPECT_EQ(edge->getViewColor(), view);
        EXPECT_EQ(edge->getShownColor(), view);
    }
    // Without the step the pointer has to be null, which also shows that making another rare piece
    // creates no label.
    EXPECT_EQ(edge->getLabelPointer() != nullptr, has('l'));
    if (has('l')) {
        EXPECT_EQ(edge->getLabel()->getText().createUTF8EncodedString(), "label");
    }
    if (has('b')) {
        // The band of the first read stays the edge's; an edge read first when unlinked lies
        // at the origin.
        const bool readLinked = steps.find('b') < steps.find('u');
        // find() gives npos for a missing 'u', which is larger than any position, so an edge that
        // was never unlinked counts as read while linked. In "udgvlb" 'b' is at 5 and 'u' at 0, so
        // the origin is expected.
        EXPECT_EQ((*edge->getCoordinates())[2],
                  readLinked ? osg::Vec3f(10, -1, 0) : osg::Vec3f(0, 0, 0));
    }
    // Also run for cases without a view colour, where clearing has nothing to remove. Either way
    // the shown colour falls back to the edge's own.
    edge->clearViewColor();
    EXPECT_FALSE(edge->hasViewColor());
    EXPECT_EQ(edge->getShownColor(), edge->getEdgeColor());
}

// The orders put different pieces first, and two cases unlink the edge: "lu" as the last step,
// "udgvlb" before anything else is set.
INSTANTIATE_TEST_SUITE_P(Orders, EdgeRareStateTest,
                         ::testing::Values(RareStateCase{"NothingRare", "", "ab"},
                                           RareStateCase{"OwnNameOnly", "", "likes"},
                                           RareStateCase{"DataFirst", "dgvlb", "ab"},
                                           RareStateCase{"LabelFirst", "lbvgd", "ab"},
                                           RareStateCase{"BandFirst", "bldgv", "likes"},
                                           RareStateCase{"ViewColourFirst", "vdl", "likes"},
                                           RareStateCase{"NameOfEndsKeptOnUnlinking", "lu", "ab"},
                                           RareStateCase{"UnlinkedThenEverything", "udgvlb", "ab"}),
                         [](const ::testing::TestParamInfo<RareStateCase> &param) {
                             return std::string(param.param.name);
                         });

// Edges given the same arrays by a scene read their bands from them; edges of another scene
// from that one's; once a scene's arrays are gone its edges keep the band they last read.
TEST_F(EdgeTest, SharedBandsComeFromTheArraysEachEdgeWasGiven)
{
    NodePtr a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));
    NodePtr b = graph->addNode("b", type, osg::Vec3f(10, 0, 0));
    EdgePtr first = graph->addEdge("e1", a, b, type, false);
    EdgePtr second = graph->addEdge("e2", a, b, type, false);
    EdgePtr third = graph->addEdge("e3", b, a, type, false);
    // Eight entries hold two bands of four. The x value marks the set and y is the index, so a
    // corner (2, 4, 0) can only come from entry 4 of the second set.
    const auto arraysOf = [](float x) {
        osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
        osg::ref_ptr<osg::Vec2Array> texCoords = new osg::Vec2Array;
        for (int i = 0; i < 8; ++i) {
            corners->push_back(osg::Vec3f(x, float(i), 0));
            texCoords->push_back(osg::Vec2f(x, float(i)));
        }
        return std::make_pair(corners, texCoords);
    };
    auto one = arraysOf(1.0f);
    auto other = arraysOf(2.0f);
    // Tells the edge where its four entries start in the arrays it is given next: 0 means entries
    // 0 to 3, 4 means entries 4 to 7.
    first->setFirst(0);
    first->shareBand(one.first.get(), one.second.get(), 1.0f);
    second->setFirst(4);
    second->shareBand(one.first.get(), one.second.get(), 2.0f);
    third->setFirst(4);
    third->shareBand(other.first.get(), other.second.get(), 3.0f);

    EXPECT_EQ((*first->getCoordinates())[3], osg::Vec3f(1, 3, 0));
    EXPECT_EQ((*second->getCoordinates())[0], osg::Vec3f(1, 4, 0));
    EXPECT_EQ((*second->getEdgeTexCoords())[1], osg::Vec2f(1, 5));
    EXPECT_EQ((*third->getCoordinates())[0], osg::Vec3f(2, 4, 0));
    EXPECT_EQ((*third->getEdgeTexCoords())[3], osg::Vec2f(2, 7));

    // The scene rewrites its arrays without telling the edges.
    (*one.first)[5] = osg::Vec3f(7, 7, 7);
    // Corner 1 of an edge starting at 4 is entry 5. This read also matters later, as it is the
    // last one before the arrays go away.
    EXPECT_EQ((*second->getCoordinates())[1], osg::Vec3f(7, 7, 7));

    // Drops the test's references to the first arrays. The new ones are given to no edge, so their
    // x value of 5 must not appear in the checks below.
    one = arraysOf(5.0f);
    EXPECT_EQ((*second->getCoordinates())[1], osg::Vec3f(7, 7, 7));
    EXPECT_FLOAT_EQ(second->getLength(), 2.0f);
    EXPECT_EQ((*third->getCoordinates())[0], osg::Vec3f(2, 4, 0));
    // A band given by hand ends the sharing.
    third->updateCoordinates(osg::Vec3f(0, 0, 0), osg::Vec3f(0, 0, 0));
    (*other.first)[4] = osg::Vec3f(9, 9, 9);
    // Entry 4 of the shared array was just overwritten with nines; the edge keeps the corner at
    // the origin from its own update.
    EXPECT_EQ((*third->getCoordinates())[0], osg::Vec3f(0, 0, 0));
}

// A scene that keeps only a repeat count per band: the edges' texture coordinates are made
// from it (the count at first / 4), their corners read as with texture coordinates; an edge
// shared the other way again reads the coordinates it is given.
TEST_F(EdgeTest, SharedRepeatsGiveTheTextureCoordinatesOfTheBand)
{
    NodePtr a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));
    NodePtr b = graph->addNode("b", type, osg::Vec3f(10, 0, 0));
    EdgePtr first = graph->addEdge("e1", a, b, type, false);
    EdgePtr second = graph->addEdge("e2", a, b, type, false);
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    for (int i = 0; i < 8; ++i)
        corners->push_back(osg::Vec3f(1, float(i), 0));
    // One count per band, not per corner: the edge starting at 4 uses count 4 / 4 = 1.
    osg::ref_ptr<osg::FloatArray> repeats = new osg::FloatArray;
    repeats->push_back(3.0f);
    repeats->push_back(0.0f);
    first->setFirst(0);
    first->shareBand(corners.get(), repeats.get(), 1.0f);
    second->setFirst(4);
    second->shareBand(corners.get(), repeats.get(), 2.0f);

    // The count only goes into the x value of the last two corners, the destination end. A count
    // of 0 puts both ends at x = 0.
    const std::vector<osg::Vec2f> three{{0, 1}, {0, 0}, {3, 0}, {3, 1}};
    const std::vector<osg::Vec2f> none{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // Copied into a vector so that the four coordinates are compared in one check, size included.
    EXPECT_EQ(std::vector<osg::Vec2f>(first->getEdgeTexCoords()->begin(),
                                      first->getEdgeTexCoords()->end()),
              three);
    EXPECT_EQ(std::vector<osg::Vec2f>(second->getEdgeTexCoords()->begin(),
                                      second->getEdgeTexCoords()->end()),
              none);
    EXPECT_EQ((*second->getCoordinates())[2], osg::Vec3f(1, 6, 0));
    EXPECT_FLOAT_EQ(second->getLength(), 2.0f);

    // The scene rewrites a count without telling the edge.
    (*repeats)[1] = 5.0f;
    EXPECT_EQ((*second->getEdgeTexCoords())[3], osg::Vec2f(5, 1));
    // An array of counts too short for the edge: it keeps the band it last read.
    repeats->resize(1);
    (*corners)[4] = osg::Vec3f(9, 9, 9);
    // After the cut only count 0 is left and this edge needs count 1. It then leaves the corners
    // unread as well, which is why the nines written to entry 4 don't show, and the repeat stays
    // at 5.
    EXPECT_EQ((*second->getCoordinates())[0], osg::Vec3f(1, 4, 0));
    EXPECT_EQ((*second->getEdgeTexCoords())[2], osg::Vec2f(5, 0));

    osg::ref_ptr<osg::Vec2Array> texCoords = new osg::Vec2Array;
    texCoords->assign(8, osg::Vec2f(7, 7));
    second->shareBand(corners.get(), texCoords.get(), 2.0f);
    EXPECT_EQ((*second->getEdgeTexCoords())[2], osg::Vec2f(7, 7));
    // Sharing full arrays again ends the kept band, so the corner rewritten earlier appears now.
    EXPECT_EQ((*second->getCoordinates())[0], osg::Vec3f(9, 9, 9));
    second->shareBand(corners.get(), repeats.get(), 2.0f);
    // The other edge needs count 0, which is still there, so the short array doesn't affect it.
    EXPECT_EQ((*first->getEdgeTexCoords())[2], osg::Vec2f(3, 0));
}

TEST_F(EdgeTest, NameOfEndsFollowsTheirGraphMLIds)
{
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    // The ids are given before the edge is made, so that its name "xy" equals the two of them
    // joined.
    a->setGraphMLId("x");
    b->setGraphMLId("y");
    EdgePtr edge = graph->addEdge("xy", a, b, type, false);
    // A renamed node keeps its GraphML id, and so the edge its name.
    a->setName("renamed");
    EXPECT_EQ(edge->getName(), QStringLiteral("xy"));
}

TEST_F(EdgeTest, BandFacesTheCamera)
{
    EdgePtr edge = edgeBetween(osg::Vec3f(0, 0, 0), osg::Vec3f(10, 0, 0));
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    // Looking down -y: the band lies in the x-z plane.
    camera->setViewMatrixAsLookAt(osg::Vec3d(0, 10, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    edge->setCamera(camera);
    // Works the band out again with the camera just set.
    edge->updateCoordinates(osg::Vec3f(0, 0, 0), osg::Vec3f(10, 0, 0));
    const osg::Vec3Array &c = *edge->getCoordinates();
    // (s - d) x v = (-10, 0, 0) x (0, 1, 0) = (0, 0, -10).
    EXPECT_NEAR(c[0].z(), -1.0f, 1e-5);
    // A view direction taken from a matrix carries rounding, hence a tolerance instead of exact
    // corners.
    EXPECT_NEAR(c[0].y(), 0.0f, 1e-5);
    EXPECT_NEAR(c[3].x(), 10.0f, 1e-5);
}

TEST_F(EdgeTest, GivenViewAndScaleMatchTheCameraForm)
{
    EdgePtr edge = edgeBetween(osg::Vec3f(0, 0, 0), osg::Vec3f(10, 0, 0));
    // Only the direction of the view vector counts: (-10, 0, 0) x (0, 0, 5) = (0, 50, 0) is
    // brought to length 1 and then multiplied by the scale 2, giving corners at y = 2 and y = -2.
    edge->updateCoordinates(osg::Vec3f(0, 0, 0), osg::Vec3f(10, 0, 0), osg::Vec3d(0, 0, 5), 2.0f);
    const osg::Vec3Array &c = *edge->getCoordinates();
    EXPECT_EQ(c[0], osg::Vec3f(0, 2, 0));
    EXPECT_EQ(c[2], osg::Vec3f(10, -2, 0));
    // 10 / (2 * 2) = 2.5, truncated.
    EXPECT_EQ((*edge->getEdgeTexCoords())[2], osg::Vec2f(2, 0));
}

TEST_F(EdgeTest, LabelFollowsMidpoint)
{
    EdgePtr edge = edgeBetween(osg::Vec3f(0, 0, 0), osg::Vec3f(10, 0, 0));
    osg::ref_ptr<osgText::FadeText> label = edge->createLabel(edge->getName());
    EXPECT_EQ(edge->getLabel(), label);
    EXPECT_EQ(label->getPosition(), osg::Vec3f(5, 0, 0));
    EXPECT_FLOAT_EQ(label->getCharacterHeight(), type->getScale() * 1.375f);
    // The label moves with the positions passed in, although the nodes themselves stay put:
    // halfway between (2, 2, 2) and (4, 6, 8) is (3, 4, 5).
    edge->updateCoordinates(osg::Vec3f(2, 2, 2), osg::Vec3f(4, 6, 8));
    EXPECT_EQ(label->getPosition(), osg::Vec3f(3, 4, 5));
}

TEST_F(EdgeTest, ColourFromType)
{
    EdgePtr edge = edgeBetween(osg::Vec3f(0, 0, 0), osg::Vec3f(1, 0, 0));
    // No colour was set on the edge, so this one comes from its type; the colour set below then
    // takes its place.
    EXPECT_EQ(edge->getEdgeColor(), osg::Vec4f(1, 1, 0, 1));
    edge->setEdgeColor(osg::Vec4f(0, 0, 1, 1));
    EXPECT_EQ(edge->getEdgeColor(), osg::Vec4f(0, 0, 1, 1));
    EXPECT_FALSE(edge->isSelected());
    EXPECT_FALSE(edge->isInDB());
}

TEST_F(EdgeTest, UnlinkNodesLeavesBothEnds)
{
    EdgePtr edge = edgeBetween(osg::Vec3f(0, 0, 0), osg::Vec3f(1, 0, 0));
    // The test holds both nodes itself, because the edge gives up its pointers on unlinking and
    // the nodes' edge maps are read after that.
    NodePtr a = edge->getSrcNode();
    NodePtr b = edge->getDstNode();
    EXPECT_EQ(edge->getOtherNode(a.get()), b.get());
    EXPECT_EQ(edge->getOtherNode(b.get()), a.get());
    edge->unlinkNodes();
    EXPECT_FALSE(a->getEdges()->contains(edge->getId()));
    EXPECT_FALSE(b->getEdges()->contains(edge->getId()));
    EXPECT_FALSE(edge->getSrcNode().valid());
    EXPECT_FALSE(edge->getDstNode().valid());
    // A second call finds no ends and has to pass without harm.
    edge->unlinkNodes();
    graph->getEdges()->remove(edge->getId());
}

TEST_F(EdgeTest, LinkNodesReplacesEntryOfSameId)
{
    EdgePtr edge = edgeBetween(osg::Vec3f(0, 0, 0), osg::Vec3f(1, 0, 0));
    Data::Graph::EdgeMap index;
    // Made directly instead of through the graph, which allows two edges with the same id and the
    // same ends.
    EdgePtr other = new Data::Edge(edge->getId(), "other", graph.get(), edge->getSrcNode(),
                                   edge->getDstNode(), type, false);
    index.insert(edge->getId(), edge);
    other->linkNodes(&index);
    EXPECT_EQ(index.value(edge->getId()), other);
    // Linking replaces the entry in the node's own map too, not just in the map passed in.
    EXPECT_EQ(edge->getSrcNode()->getEdges()->value(edge->getId()), other);
    // Takes the second edge off the nodes before the graph removes the first, which shares its id.
    other->unlinkNodes();
    graph->removeEdge(edge);
}

TEST_F(EdgeTest, SelfLoopRemoval)
{
    NodePtr a = graph->addNode("a", type);
    EdgePtr loop = graph->addEdge("loop", a, a, type, true);
    // Both ends are the same node, but its map is keyed by edge id, so the loop is entered once.
    EXPECT_EQ(a->getEdges()->size(), 1);
    // The loop has to leave the node and the graph although it meets this node at both ends. The
    // local pointers keep node and edge alive for the checks that follow.
    graph->removeNode(a);
    EXPECT_TRUE(a->getEdges()->isEmpty());
    EXPECT_TRUE(graph->getEdges()->isEmpty());
    EXPECT_FALSE(loop->getSrcNode().valid());
}

} // namespace
