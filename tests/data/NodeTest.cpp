/*
 * Checks what a node holds and draws: its square, label, outline and selection marker, its
 * colours, its interpolated position, and its identity. Most tests add nodes to a fresh graph
 * whose type has scale 2 and the colour (0.25, 0.5, 0.75, 1), change something, and compare the
 * node's stored values with what its drawables show. Settings are global, so a test that changes
 * one either puts it back or relies on the reset in SetUp. The parameterised tests run the same
 * checks over ways to recolour a node and over orders of setting its rarer state.
 */
#include "data/Node.h"

#include "DataTestSupport.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/NodeDrawables.h"
#include "data/Type.h"

#include <osg/CullFace>
#include <osg/Depth>
#include <osg/PrimitiveSet>

#include <gtest/gtest.h>
#include <memory>

namespace {

using NodePtr = osg::ref_ptr<Data::Node>;

// Reads the colour the square is really drawn in, which can differ from the node's own colour. The
// node must have its square, as drawable 0 is taken for it; a single colour entry is expected
// because it applies to the whole square.
osg::Vec4f drawnColor(Data::Node *node)
{
    auto *geometry = dynamic_cast<osg::Geometry *>(node->getDrawable(0));
    auto *colors = dynamic_cast<osg::Vec4Array *>(geometry->getColorArray());
    EXPECT_EQ(colors->size(), 1u);
    return colors->back();
}

class NodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DataTest::setDefaultSettings();
        graph = std::make_unique<Data::Graph>(1, "simple", 0, 0, nullptr);
        // Scale 2 puts the square's corners at 2. The four colour parts are all different, so
        // mixed-up channels would show.
        auto *settings = new QMap<QString, QString>;
        settings->insert("scale", "2");
        settings->insert("textureFile", "");
        settings->insert("color.R", "0.25");
        settings->insert("color.G", "0.5");
        settings->insert("color.B", "0.75");
        settings->insert("color.A", "1");
        type = graph->addType("node", settings);
    }

    std::unique_ptr<Data::Graph> graph;
    // Comes from the graph's addType and is used while the graph lives.
    Data::Type *type = nullptr;
};

struct LabelCase
{
    const char *name;
    const char *text;
    const char *expected;
};
void PrintTo(const LabelCase &c, std::ostream *os)
{
    *os << c.name;
}

class LabelLines : public ::testing::TestWithParam<LabelCase>
{};

// Blanks are counted from the second character on, and each third one becomes a line break, after
// which the count starts again. In "a  b  c" the third blank is the first of the second pair, so
// the other stays at the start of the new line: "a  b", then " c".
TEST_P(LabelLines, EveryThirdBlankBreaks)
{
    EXPECT_EQ(Data::Node::breakLabelLines(GetParam().text), QString(GetParam().expected));
}

// "OnlyBlanks" shows the leading rule at work: of four blanks the first isn't counted, so the
// fourth is the third counted one and turns into the break.
INSTANTIATE_TEST_SUITE_P(
    Node, LabelLines,
    ::testing::Values(LabelCase{"SevenWords", "a b c d e f g", "a b c\nd e f\ng"},
                      LabelCase{"LeadingBlankNotCounted", " a b c d", " a b c\nd"},
                      LabelCase{"TwoBlanks", "a b c", "a b c"}, LabelCase{"Empty", "", ""},
                      LabelCase{"OnlyBlanks", "    ", "   \n"},
                      LabelCase{"DoubleBlanks", "a  b  c", "a  b\n c"}),
    [](const ::testing::TestParamInfo<LabelCase> &c) { return c.param.name; });

TEST_F(NodeTest, ConstructionState)
{
    DataTest::setDefaultSettings();
    App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "2");
    NodePtr node = graph->addNode("one two three four", type, osg::Vec3f(1, 2, 3));
    // The target stays as given, while the current position is multiplied by the distance scale of
    // 2: (1, 2, 3) becomes (2, 4, 6).
    EXPECT_EQ(node->getTargetPosition(), osg::Vec3f(1, 2, 3));
    EXPECT_EQ(node->getCurrentPosition(), osg::Vec3f(2, 4, 6));
    EXPECT_EQ(node->getForce(), osg::Vec3f(0, 0, 0));
    EXPECT_EQ(node->getVelocity(), osg::Vec3f(0, 0, 0));
    EXPECT_FALSE(node->isFixed());
    EXPECT_FALSE(node->isSelected());
    EXPECT_FALSE(node->isInDB());
    EXPECT_TRUE(node->isUsingInterpolation());
    EXPECT_EQ(node->getLabelText(), "one two three\nfour");
    EXPECT_EQ(node->getColor(), osg::Vec4f(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(drawnColor(node.get()), osg::Vec4f(0.25f, 0.5f, 0.75f, 1));
    // Only the square is attached; label and outline wait.
    EXPECT_EQ(node->getNumDrawables(), 1u);
    // These calls build the label and the outline, so they must come after the drawables are
    // counted. Building the label still doesn't attach it.
    ASSERT_TRUE(node->getLabel().valid());
    ASSERT_TRUE(node->getSquare().valid());
    EXPECT_FALSE(node->containsDrawable(node->getLabel().get()));
}

TEST_F(NodeTest, SquareGeometry)
{
    NodePtr node = graph->addNode("n", type);
    auto *geometry = dynamic_cast<osg::Geometry *>(node->getDrawable(0));
    ASSERT_NE(geometry, nullptr);
    auto *vertices = dynamic_cast<osg::Vec3Array *>(geometry->getVertexArray());
    ASSERT_NE(vertices, nullptr);
    ASSERT_EQ(vertices->size(), 4u);
    // The corners run anticlockwise from the lower left as seen from +z. With back faces culled,
    // the opposite order would hide the square from that side.
    EXPECT_EQ((*vertices)[0], osg::Vec3f(-2, -2, 0));
    EXPECT_EQ((*vertices)[1], osg::Vec3f(2, -2, 0));
    EXPECT_EQ((*vertices)[2], osg::Vec3f(2, 2, 0));
    EXPECT_EQ((*vertices)[3], osg::Vec3f(-2, 2, 0));
    auto *texCoords = dynamic_cast<osg::Vec2Array *>(geometry->getTexCoordArray(0));
    ASSERT_NE(texCoords, nullptr);
    EXPECT_EQ((*texCoords)[2], osg::Vec2f(1, 1));
    ASSERT_EQ(geometry->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(geometry->getPrimitiveSet(0)->getMode(), GLenum(GL_QUADS));
    // Colours and corners are changed after the square is made; a compiled display list would go
    // on drawing the old ones.
    EXPECT_FALSE(geometry->getUseDisplayList());
    EXPECT_EQ(geometry->getColorArray()->getBinding(), osg::Array::BIND_OVERALL);

    osg::Geometry *outline = node->getSquare().get();
    auto *corners = dynamic_cast<osg::Vec3Array *>(outline->getVertexArray());
    ASSERT_EQ(corners->size(), 5u);
    // A line strip doesn't close by itself, so the last point repeats the first.
    EXPECT_EQ(corners->front(), corners->back());
    EXPECT_EQ(outline->getPrimitiveSet(0)->getMode(), GLenum(GL_LINE_STRIP));
    auto *outlineColors = dynamic_cast<osg::Vec4Array *>(outline->getColorArray());
    EXPECT_EQ(outlineColors->back(), osg::Vec4f(1, 0, 0, 0.5f));
}

TEST_F(NodeTest, StateSet)
{
    // Null stands for no texture; the last check confirms that unit 0 stays empty.
    osg::ref_ptr<osg::StateSet> stateSet = Data::createStateSet(nullptr);
    EXPECT_EQ(stateSet->getDataVariance(), osg::Object::DYNAMIC);
    EXPECT_EQ(stateSet->getMode(GL_LIGHTING), osg::StateAttribute::OFF);
    EXPECT_EQ(stateSet->getMode(GL_BLEND), osg::StateAttribute::ON);
    // Attaching the osg::Depth attribute with its modes turns the depth test back on: nodes
    // are tested against the depth buffer but, being transparent, never write to it.
    EXPECT_EQ(stateSet->getMode(GL_DEPTH_TEST), osg::StateAttribute::ON);
    EXPECT_EQ(stateSet->getRenderingHint(), int(osg::StateSet::TRANSPARENT_BIN));
    auto *depth = dynamic_cast<osg::Depth *>(stateSet->getAttribute(osg::StateAttribute::DEPTH));
    ASSERT_NE(depth, nullptr);
    EXPECT_FALSE(depth->getWriteMask());
    EXPECT_EQ(depth->getFunction(), osg::Depth::LESS);
    auto *cull =
        dynamic_cast<osg::CullFace *>(stateSet->getAttribute(osg::StateAttribute::CULLFACE));
    ASSERT_NE(cull, nullptr);
    EXPECT_EQ(cull->getMode(), osg::CullFace::BACK);
    EXPECT_EQ(stateSet->getTextureAttribute(0, osg::StateAttribute::TEXTURE), nullptr);
}

TEST_F(NodeTest, LabelSettings)
{
    osg::ref_ptr<osgText::FadeText> label = Data::createLabel(2.0f, "x");
    // Both the height and the distance above the centre are 2 * 1.375 = 2.75, so the label clears
    // the node's centre by one character.
    EXPECT_FLOAT_EQ(label->getCharacterHeight(), 2.75f);
    EXPECT_EQ(label->getPosition(), osg::Vec3f(0, 2.75f, 0));
    EXPECT_EQ(label->getAxisAlignment(), osgText::Text::SCREEN);
    EXPECT_EQ(label->getAlignment(), osgText::Text::CENTER_BOTTOM_BASE_LINE);
    EXPECT_EQ(label->getColor(), osg::Vec4f(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(label->getFadeSpeed(), 0.03f);
}

TEST_F(NodeTest, InterpolationSteps)
{
    NodePtr node = graph->addNode("n", type);
    node->setTargetPosition(osg::Vec3f(10, 0, 0));
    EXPECT_EQ(node->getCurrentPosition(), osg::Vec3f(0, 0, 0));
    EXPECT_EQ(node->getCurrentPosition(true, 0.5f), osg::Vec3f(5, 0, 0));
    EXPECT_EQ(node->getCurrentPosition(true, 0.5f), osg::Vec3f(7.5f, 0, 0));
    node->setUsingInterpolation(false);
    // With interpolation off the node is at its goal at once, whatever the speed.
    EXPECT_EQ(node->getCurrentPosition(true, 0.5f), osg::Vec3f(10, 0, 0));
}

TEST_F(NodeTest, InterpolationGoalIsScaled)
{
    NodePtr node = graph->addNode("n", type);
    App::ConfigStore::getInstance()->setValue("Viewer.Display.NodeDistanceScale", "3");
    // The node was made at the origin. Speed 1 covers the whole way in one step, so the result is
    // the goal itself: the target times the scale of 3.
    node->setTargetPosition(osg::Vec3f(1, 1, 1));
    EXPECT_EQ(node->getCurrentPosition(true, 1.0f), osg::Vec3f(3, 3, 3));
    DataTest::setDefaultSettings();
}

TEST_F(NodeTest, InterpolationWithGivenScale)
{
    NodePtr node = graph->addNode("n", type);
    node->setTargetPosition(osg::Vec3f(1, 0, 0));
    // A scale passed in takes the place of the setting: the goal is 1 * 4, and half the way from 0
    // is 2.
    EXPECT_EQ(node->getCurrentPosition(true, 0.5f, 4.0f), osg::Vec3f(2, 0, 0));
    // Without interpolation the call gives back the stored position and takes no further step
    // towards 4.
    EXPECT_EQ(node->getCurrentPosition(false, 0.5f, 4.0f), osg::Vec3f(2, 0, 0));
}

TEST_F(NodeTest, SelectedIsBlackAndRestores)
{
    NodePtr node = graph->addNode("n", type);
    const osg::Vec4f own(0.25f, 0.5f, 0.75f, 1);
    node->setSelected(true);
    EXPECT_TRUE(node->isSelected());
    EXPECT_EQ(drawnColor(node.get()), osg::Vec4f(0, 0, 0, 1));

    const osg::Vec4f red(1, 0, 0, 1);
    // The new colour is stored at once but doesn't show through the selection. It appears when the
    // node is deselected, in place of the colour it had when selected.
    node->setColor(red);
    EXPECT_EQ(node->getColor(), red);
    EXPECT_EQ(drawnColor(node.get()), osg::Vec4f(0, 0, 0, 1));

    node->setSelected(false);
    EXPECT_EQ(drawnColor(node.get()), red);
    node->setColor(own);
    EXPECT_EQ(drawnColor(node.get()), own);
}

// With a selection colour set, a selected node gets a frame in that colour and its square stays as
// it was. Without one, the square itself turns black.
TEST_F(NodeTest, SelectionColourFramesTheNodeAndKeepsItsOwnColour)
{
    DataTest::setSelectionColor("1", "0.5", "0", "");
    NodePtr node = graph->addNode("n", type);
    const osg::Vec4f own(0.25f, 0.5f, 0.75f, 1);
    node->setSelected(true);
    EXPECT_EQ(drawnColor(node.get()), own);
    osg::Geometry *marker = node->getSelectionMarkerPointer();
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(node->containsDrawable(marker));
    auto *markerColors = dynamic_cast<osg::Vec4Array *>(marker->getColorArray());
    ASSERT_TRUE(markerColors);
    // A missing alpha is opaque.
    EXPECT_EQ(markerColors->back(), osg::Vec4f(1, 0.5f, 0, 1));
    // Around the square (side 2 * scale), not on it.
    auto *corners = dynamic_cast<osg::Vec3Array *>(marker->getVertexArray());
    ASSERT_TRUE(corners);
    // The square reaches to 2, so a marker corner beyond that lies outside it and doesn't cover
    // the node's colour.
    EXPECT_GT((*corners)[2].x(), 2.0f);

    // Apply color shows at once on a selected node.
    const osg::Vec4f red(1, 0, 0, 1);
    node->setColor(red);
    EXPECT_EQ(drawnColor(node.get()), red);

    node->setSelected(false);
    // The marker is taken off the node again; from here on the pointer serves for comparison and
    // isn't followed.
    EXPECT_FALSE(node->containsDrawable(marker));
    EXPECT_EQ(drawnColor(node.get()), red);

    // Without the setting again, a selection is black and has no marker.
    DataTest::clearSelectionColor();
    // The setting is looked up at each selection, so clearing it changes how the same node is
    // marked the next time.
    node->setSelected(true);
    EXPECT_EQ(drawnColor(node.get()), osg::Vec4f(0, 0, 0, 1));
    EXPECT_FALSE(node->containsDrawable(marker));
}

TEST_F(NodeTest, ShowLabelAttachesOnce)
{
    NodePtr node = graph->addNode("n", type);
    node->showLabel(true);
    // The second call must not attach the label again: a label listed twice would be drawn twice
    // and would make the count 3.
    node->showLabel(true);
    EXPECT_EQ(node->getNumDrawables(), 2u);
    EXPECT_TRUE(node->containsDrawable(node->getLabel().get()));
    node->showLabel(false);
    EXPECT_EQ(node->getNumDrawables(), 1u);
}

TEST_F(NodeTest, ReloadConfigKeepsAttachmentsAndSelection)
{
    NodePtr node = graph->addNode("n", type);
    node->showLabel(true);
    // The outline is attached by hand, as getSquare merely builds it. The node then has three
    // drawables: square, label and outline.
    node->addDrawable(node->getSquare().get());
    node->setSelected(true);
    osg::ref_ptr<osg::Drawable> oldSquare = node->getDrawable(0);
    osg::ref_ptr<osgText::FadeText> oldLabel = node->getLabel();

    type->getSettings()->insert("scale", "5");
    // The type must read its settings again before the node does, because the node takes scale and
    // render state from it.
    type->loadConfig();
    node->reloadConfig();

    // The drawables are set up again in place, not replaced.
    EXPECT_EQ(node->getDrawable(0), oldSquare.get());
    EXPECT_EQ(node->getLabel(), oldLabel);
    EXPECT_EQ(node->getNumDrawables(), 3u);
    EXPECT_TRUE(node->containsDrawable(node->getLabel().get()));
    EXPECT_TRUE(node->containsDrawable(node->getSquare().get()));
    EXPECT_FLOAT_EQ(node->getLabel()->getCharacterHeight(), 5 * 1.375f);
    auto *outline = dynamic_cast<osg::Vec3Array *>(node->getSquare()->getVertexArray());
    ASSERT_TRUE(outline);
    EXPECT_EQ((*outline)[2], osg::Vec3f(5, 5, 0));
    EXPECT_EQ(node->getDrawable(0)->getStateSet(), type->getStateSet().get());
    // The node is still selected, so the reload must leave the square black and not put the type's
    // colour on it.
    EXPECT_EQ(drawnColor(node.get()), osg::Vec4f(0, 0, 0, 1));
    auto *vertices = dynamic_cast<osg::Vec3Array *>(
        dynamic_cast<osg::Geometry *>(node->getDrawable(0))->getVertexArray());
    EXPECT_EQ((*vertices)[2], osg::Vec3f(5, 5, 0));
}

// With a font named in the settings, a reload replaces the label instead of updating it, and the
// new label has to take over the old one's place on the node.
TEST_F(NodeTest, ReloadConfigWithAFontSetMakesANewLabel)
{
    NodePtr node = graph->addNode("n", type);
    node->showLabel(true);
    // Holding the old label keeps its memory in use, so the new one can't get the same address and
    // pass for it.
    osg::ref_ptr<osgText::FadeText> oldLabel = node->getLabel();
    App::ConfigStore::getInstance()->setValue("Viewer.Labels.Font", "no-such-font.ttf");
    node->reloadConfig();
    // Put back before the checks; the label has been replaced by then.
    App::ConfigStore::getInstance()->setValue("Viewer.Labels.Font", "");
    EXPECT_NE(node->getLabel(), oldLabel);
    EXPECT_TRUE(node->containsDrawable(node->getLabel().get()));
    EXPECT_FALSE(node->containsDrawable(oldLabel.get()));
}

// Gives the array itself, so that tests can tell a shared colour array from an equal one of the
// node's own.
osg::Array *colorArrayOf(Data::Node *node)
{
    return node->getDrawable(0)->asGeometry()->getColorArray();
}

// Ways a node's square leaves its type's colour, each with the way back.
struct RecolourCase
{
    const char *name;
    // Plain function pointers are enough, since the lambdas below capture nothing.
    void (*change)(Data::Node *);
    void (*undo)(Data::Node *);
};
void PrintTo(const RecolourCase &c, std::ostream *os)
{
    *os << c.name;
}

class NodeRecolouring : public NodeTest, public ::testing::WithParamInterface<RecolourCase>
{};

// Squares of one type share a colour array. Writing a new colour into it would repaint them all,
// so a node that departs from the type's colour needs another array, and must return to the shared
// one when the change is undone.
TEST_P(NodeRecolouring, LeavesTheOtherSquaresOfTheTypeAlone)
{
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    const osg::Vec4f typeColour = type->getSettingsColor();
    // One array for the type's squares while they show its colour.
    EXPECT_EQ(colorArrayOf(a.get()), colorArrayOf(b.get()));

    GetParam().change(a.get());
    // What is drawn must agree with what the node reports as shown; the next check makes sure the
    // change had an effect at all.
    EXPECT_EQ(drawnColor(a.get()), a->getShownColor());
    EXPECT_NE(drawnColor(a.get()), typeColour);
    EXPECT_EQ(drawnColor(b.get()), typeColour);
    EXPECT_EQ(b->getShownColor(), typeColour);

    GetParam().undo(a.get());
    EXPECT_EQ(drawnColor(a.get()), typeColour);
    // An array of its own with the same values would look right but fail here, as the pointers are
    // compared.
    EXPECT_EQ(colorArrayOf(a.get()), colorArrayOf(b.get()));
}

// The four ways are the node's own colour, selection, a view colour and dimming. For the first,
// the way back is to set the type's colour explicitly.
INSTANTIATE_TEST_SUITE_P(
    Changes, NodeRecolouring,
    ::testing::Values(
        RecolourCase{"OwnColour", [](Data::Node *n) { n->setColor(osg::Vec4f(1, 0, 0, 1)); },
                     [](Data::Node *n) { n->setColor(n->getType()->getSettingsColor()); }},
        RecolourCase{"Selection", [](Data::Node *n) { n->setSelected(true); },
                     [](Data::Node *n) { n->setSelected(false); }},
        RecolourCase{"ViewColour", [](Data::Node *n) { n->setViewColor(osg::Vec4f(0, 1, 0, 1)); },
                     [](Data::Node *n) { n->clearViewColor(); }},
        RecolourCase{"Dimmed", [](Data::Node *n) { n->setDimmed(true); },
                     [](Data::Node *n) { n->setDimmed(false); }}),
    [](const ::testing::TestParamInfo<RecolourCase> &c) { return c.param.name; });

TEST_F(NodeTest, ANewTypeColourLeavesTheSquaresMadeBeforeInTheOld)
{
    NodePtr before = graph->addNode("before", type);
    // A copy, since loadConfig is about to change the type's colour.
    const osg::Vec4f oldColour = type->getSettingsColor();
    type->getSettings()->insert("color.R", "1");
    type->loadConfig();
    NodePtr after = graph->addNode("after", type);
    // Loading a new colour must not write into the array that older squares still use; the type's
    // later squares get the new colour from another one.
    EXPECT_EQ(drawnColor(before.get()), oldColour);
    EXPECT_EQ(drawnColor(after.get()), osg::Vec4f(1, 0.5f, 0.75f, 1));
    // Told to take the type's colour, the old square shows it too.
    before->setColor(type->getSettingsColor());
    EXPECT_EQ(drawnColor(before.get()), osg::Vec4f(1, 0.5f, 0.75f, 1));
    // Setting the type's present colour also brings the old square back to sharing, now with the
    // newer node.
    EXPECT_EQ(colorArrayOf(before.get()), colorArrayOf(after.get()));
}

// Three calls that must do nothing: drawable 1 is the label and no geometry, index 7 is past the
// end, and the node is null. The label staying white shows that the first left it alone.
TEST_F(NodeTest, SetDrawableColorIgnoresNonGeometry)
{
    NodePtr node = graph->addNode("n", type);
    node->showLabel(true);
    Data::setDrawableColor(node.get(), 1, osg::Vec4f(0, 1, 0, 1));
    Data::setDrawableColor(node.get(), 7, osg::Vec4f(0, 1, 0, 1));
    Data::setDrawableColor(nullptr, 0, osg::Vec4f(0, 1, 0, 1));
    EXPECT_EQ(node->getLabel()->getColor(), osg::Vec4f(1, 1, 1, 1));
}

// Nodes are equal when their ids and their graphs' ids are equal, even if they are different
// objects with different names. A node without a graph equals none that has one, but does equal
// another without a graph under the same id.
TEST_F(NodeTest, Equals)
{
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    EXPECT_TRUE(a->equals(a.get()));
    EXPECT_FALSE(a->equals(b.get()));
    EXPECT_FALSE(a->equals(nullptr));

    // Another graph with the same graph id, a node with the same id.
    Data::Graph twin(1, "twin", 0, 0, nullptr);
    Data::Type *twinType = twin.addType("node");
    NodePtr twinNode = twin.addNode("x", twinType);
    // Stops the test if the two graphs count their ids differently, since the next check would
    // then prove nothing.
    ASSERT_EQ(twinNode->getId(), a->getId());
    EXPECT_TRUE(a->equals(twinNode.get()));

    Data::Graph stranger(2, "stranger", 0, 0, nullptr);
    Data::Type *strangerType = stranger.addType("node");
    NodePtr strangerNode = stranger.addNode("x", strangerType);
    EXPECT_FALSE(a->equals(strangerNode.get()));

    // Both have the id of the first node and no graph, so the graph is what decides here.
    NodePtr loose = new Data::Node(a->getId(), "loose", type, nullptr, osg::Vec3f());
    NodePtr loose2 = new Data::Node(a->getId(), "loose2", type, nullptr, osg::Vec3f());
    EXPECT_FALSE(a->equals(loose.get()));
    EXPECT_FALSE(loose->equals(a.get()));
    EXPECT_TRUE(loose->equals(loose2.get()));
}

TEST_F(NodeTest, SharedValuesRoundTrip)
{
    NodePtr node = graph->addNode("n", type);
    node->setForce(osg::Vec3f(1, 2, 3));
    node->setVelocity(osg::Vec3f(-1, 0, 4));
    node->setFixed(true);
    EXPECT_EQ(node->getForce(), osg::Vec3f(1, 2, 3));
    EXPECT_EQ(node->getVelocity(), osg::Vec3f(-1, 0, 4));
    EXPECT_TRUE(node->isFixed());
}

// What few nodes have (data, a GraphML id other than the name, a view colour, a label, an
// outline, a selection marker) is kept in blocks made when the first piece comes: whatever
// comes first, the pieces set before or after all stay, and every flag keeps its own value.
struct RareNodeStateCase
{
    const char *name;
    // Steps in order: d data with a label value, i GraphML id = name, o other GraphML id,
    // v view colour, l label shown, f outline built, s selected with a marker, m dimmed,
    // p start position, x fixed, n no interpolation, r renamed.
    const char *steps;
};

void PrintTo(const RareNodeStateCase &c, std::ostream *os)
{
    *os << c.name;
}

class NodeRareStateTest : public NodeTest, public ::testing::WithParamInterface<RareNodeStateCase>
{};

TEST_P(NodeRareStateTest, EveryPieceStaysWhateverCameFirst)
{
    Data::AttributeKey key;
    key.id = QStringLiteral("t");
    key.name = QStringLiteral("title");
    graph->setAttributeKeys({key});
    // The label attribute is given by the key's name, "title", and not by its id, "t". The data
    // set below refers to the same key by its index, 0.
    graph->setLabelAttributes({QStringLiteral("title")});
    // A selection colour is needed for step s to make a marker; without it the square would turn
    // black and there would be none.
    DataTest::setSelectionColor("1", "0.5", "0", "");
    NodePtr node = graph->addNode("n1", type);
    const osg::Vec4f view(0.125f, 0.25f, 0.5f, 1.0f);
    const std::string steps = GetParam().steps;
    // Turns the steps into expectations: each check below compares a property with whether its
    // letter occurs.
    const auto has = [&](char step) { return steps.find(step) != std::string::npos; };
    for (char step : steps) {
        switch (step) {
        case 'd':
            node->setData({{0, QStringLiteral("a b")}});
            break;
        case 'i':
            // The same text as the node's name. It must still count as an id of its own, because a
            // later rename changes the name alone.
            node->setGraphMLId(QStringLiteral("n1"));
            break;
        case 'o':
            node->setGraphMLId(QStringLiteral("other"));
            break;
        case 'v':
            node->setViewColor(view);
            break;
        case 'l':
            node->showLabel(true);
            break;
        case 'f':
            // getSquare builds the outline, and adding it as a drawable is the caller's part.
            node->addDrawable(node->getSquare().get());
            break;
        case 's':
            node->setSelected(true);
            break;
        case 'm':
            node->setDimmed(true);
            break;
        case 'p':
            node->setStartPosition(osg::Vec3f(1, 2, 3));
            break;
        case 'x':
            node->setFixed(true);
            break;
        case 'n':
            node->setUsingInterpolation(false);
            break;
        case 'r':
            node->setName(QStringLiteral("renamed"));
            break;
        }
    }
    EXPECT_EQ(node->getName(), has('r') ? QStringLiteral("renamed") : QStringLiteral("n1"));
    // A rename keeps the GraphML id the node had.
    const QString id = has('o') ? QStringLiteral("other") : has('i') ? QStringLiteral("n1") : "";
    EXPECT_EQ(node->getGraphMLId(), id.isEmpty() ? QString() : id);
    EXPECT_EQ(node->getData().size(), has('d') ? 1 : 0);
    // The label attribute's value, else the name (a rename leaves the text as it was).
    const QString labelText = has('d') ? QStringLiteral("a b") : QStringLiteral("n1");
    // Neither text has three blanks, so no line break comes into it.
    EXPECT_EQ(node->getLabelText(), labelText);
    EXPECT_EQ(node->hasViewColor(), has('v'));
    if (has('v')) {
        EXPECT_EQ(node->getViewColor(), view);
    }
    // Read through the pointer, which builds nothing, so a label that no step asked for would be
    // noticed.
    EXPECT_EQ(node->getLabelPointer() != nullptr, has('l'));
    if (has('l')) {
        EXPECT_TRUE(node->containsDrawable(node->getLabelPointer()));
        EXPECT_EQ(
            QString::fromStdString(node->getLabelPointer()->getText().createUTF8EncodedString()),
            labelText);
    }
    EXPECT_EQ(node->getSquarePointer() != nullptr, has('f'));
    EXPECT_EQ(node->isSelected(), has('s'));
    EXPECT_EQ(node->getSelectionMarkerPointer() != nullptr, has('s'));
    if (has('s')) {
        EXPECT_TRUE(node->containsDrawable(node->getSelectionMarkerPointer()));
    }
    EXPECT_EQ(node->isDimmed(), has('m'));
    EXPECT_EQ(node->hasStartPosition(), has('p'));
    EXPECT_EQ(node->isFixed(), has('x'));
    EXPECT_EQ(node->isUsingInterpolation(), !has('n'));
    EXPECT_FALSE(node->isInDB());
    // Drawable 0 stays the square whatever else was attached.
    EXPECT_TRUE(node->hasSquareDrawable());
    const osg::Vec4f own = has('v') ? view : osg::Vec4f(0.25f, 0.5f, 0.75f, 1.0f);
    // Dimming works on the colour that would otherwise show, so a view colour is dimmed in place
    // of the type's. Selection doesn't enter here, as it shows by the marker.
    EXPECT_EQ(node->getShownColor(), has('m') ? Data::dimmedColor(own) : own);
    // Runs in the cases without a view colour too, where there is nothing to clear.
    node->clearViewColor();
    EXPECT_FALSE(node->hasViewColor());
    // The selection colour is a global setting and is taken back for the tests that follow.
    DataTest::clearSelectionColor();
}

// The pairs "id" and "di" make the same two pieces in either order. "ir" sets the id to n1 and
// then renames, after which the id must still be n1; "rilv" renames first.
INSTANTIATE_TEST_SUITE_P(Orders, NodeRareStateTest,
                         ::testing::Values(RareNodeStateCase{"NothingRare", ""},
                                           RareNodeStateCase{"IdOfTheName", "i"},
                                           RareNodeStateCase{"IdThenData", "id"},
                                           RareNodeStateCase{"DataThenId", "di"},
                                           RareNodeStateCase{"IdThenRename", "ir"},
                                           RareNodeStateCase{"DrawablesFirst", "lfsvidm"},
                                           RareNodeStateCase{"DataFirst", "dolfsv"},
                                           RareNodeStateCase{"ViewColourThenOtherId", "vo"},
                                           RareNodeStateCase{"FlagsEach", "mpxn"},
                                           RareNodeStateCase{"EverythingThenRename", "idvlfsmpxnr"},
                                           RareNodeStateCase{"RenameFirst", "rilv"}),
                         [](const ::testing::TestParamInfo<RareNodeStateCase> &param) {
                             return std::string(param.param.name);
                         });

// The label shows the name (lines broken at every third blank) unless a label attribute
// gives a value; a rename leaves the label text as it was until the data is set again.
TEST_F(NodeTest, LabelTextOfTheNameOrOfTheLabelAttribute)
{
    Data::AttributeKey key;
    key.id = QStringLiteral("t");
    key.name = QStringLiteral("title");
    graph->setAttributeKeys({key});
    graph->setLabelAttributes({QStringLiteral("title")});
    NodePtr node = graph->addNode("one two three four", type);
    EXPECT_EQ(node->getLabelText(), "one two three\nfour");
    node->setName("x y");
    EXPECT_EQ(node->getName(), "x y");
    EXPECT_EQ(node->getLabelText(), "one two three\nfour");

    node->setData({{0, QStringLiteral("a b c d e")}});
    // The third blank of the value becomes the break, just as it does for a name.
    EXPECT_EQ(node->getLabelText(), "a b c\nd e");
    // The label is built here, so the later setData has to update an existing label and not just
    // the text for a future one.
    ASSERT_TRUE(node->getLabel().valid());
    EXPECT_EQ(QString::fromStdString(node->getLabel()->getText().createUTF8EncodedString()),
              "a b c\nd e");
    // Without the attribute's value the name labels the node again, the built label too.
    node->setData({});
    // Setting the data works the text out anew, so the earlier rename to "x y" shows up now.
    EXPECT_EQ(node->getLabelText(), "x y");
    EXPECT_EQ(QString::fromStdString(node->getLabel()->getText().createUTF8EncodedString()), "x y");
    node->setName("p q r s");
    EXPECT_EQ(node->getLabelText(), "x y");
}

} // namespace
