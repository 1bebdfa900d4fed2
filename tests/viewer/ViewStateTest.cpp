/*
 * Drives a view state through type filters, neighbourhood highlight, colouring by attribute and
 * sizing by degree, and checks what the scene's nodes and edges then show and that switching a
 * view off restores the earlier picture. The fixture builds a fresh graph, scene and state for a
 * test; the test calls the state and reads the outcome from node masks, shown colours, edge
 * coordinates and node scales. Edge geometry has to be updated before its colours or corners are
 * read. The two size settings live in the process-wide ConfigStore, so they are emptied before a
 * test and again after a parameterised one.
 */
#include "viewer/ViewState.h"

#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/EdgeGroup.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeGroup.h"

#include <osg/AutoTransform>

#include <gtest/gtest.h>
#include <ostream>

namespace {

// A star around a hub (hub - a, hub - b) and a pair c - d apart, nodes of two types and
// edges of two types, shown by a scene with a view state.
class ViewStateTest : public testing::Test
{
protected:
    // Builds from the bottom up: settings, graph, scene on the graph, state on the scene. The
    // scene and the state take plain pointers to the object before them, so the order can't be
    // changed.
    void SetUp() override
    {
        SceneTestGraphs::setDefaults();
        // ConfigStore is a singleton that outlives the fixture. Values left there by another test
        // would replace the built-in factors that SizeByDegreeAndBack compares with.
        App::ConfigStore::getInstance()->setValue("Viewer.Display.SizeByMin", "");
        App::ConfigStore::getInstance()->setValue("Viewer.Display.SizeByMax", "");
        graph = SceneTestGraphs::makeGraph();
        people = SceneTestGraphs::nodeType(graph.get());
        places = graph->addType("place");
        knows = graph->addType("knows");
        road = graph->addType("road");
        hub = graph->addNode("hub", people, osg::Vec3f(0, 0, 0));
        a = graph->addNode("a", people, osg::Vec3f(10, 0, 0));
        b = graph->addNode("b", places, osg::Vec3f(0, 10, 0));
        c = graph->addNode("c", places, osg::Vec3f(20, 20, 0));
        d = graph->addNode("d", people, osg::Vec3f(30, 20, 0));
        hubA = graph->addEdge("hub-a", hub, a, knows, false);
        hubB = graph->addEdge("hub-b", hub, b, road, true);
        // This edge joins a place to a person, so hiding either node type takes it away. With it
        // the hub has degree 2 and the other four nodes have degree 1.
        cd = graph->addEdge("c-d", c, d, knows, false);
        scene = std::make_unique<Vwr::GraphScene>(graph.get());
        state = std::make_unique<Vwr::ViewState>(scene.get());
    }

    // Colours as the edge group draws them in its next frame.
    osg::Vec4f drawnColor(const osg::ref_ptr<Data::Edge> &edge)
    {
        // The update has to come first, so that a view change made just before the call is in the
        // colour read below.
        scene->getEdgeGroup()->updateGeometry();
        return edge->getShownColor();
    }

    // Reads the x factor alone as the node's size. The looked-up transform is dereferenced
    // unchecked, so the node must be one the scene has a transform for.
    double scaleOf(const osg::ref_ptr<Data::Node> &node) const
    {
        return scene->getNodeGroup()->getAutoTransforms().value(node->getId())->getScale().x();
    }

    // Members are destroyed in reverse order: the state goes first, then the scene, and the graph
    // they point into goes last. Keep the declarations in this order.
    std::unique_ptr<Data::Graph> graph;
    Data::Type *people = nullptr;
    Data::Type *places = nullptr;
    Data::Type *knows = nullptr;
    Data::Type *road = nullptr;
    osg::ref_ptr<Data::Node> hub, a, b, c, d;
    osg::ref_ptr<Data::Edge> hubA, hubB, cd;
    std::unique_ptr<Vwr::GraphScene> scene;
    std::unique_ptr<Vwr::ViewState> state;
};

// Places are b and c. The edges hub-b and c-d have one place as an end and must vanish with it;
// hub-a joins two people and stays.
TEST_F(ViewStateTest, HidingANodeTypeHidesItsNodesAndTheirEdgesOnly)
{
    state->setTypeHidden(places, true, true);
    EXPECT_TRUE(state->isTypeHidden(places, true));
    // The second argument tells node types (true) from edge types (false). Hiding a type as a node
    // type must not mark it hidden as an edge type.
    EXPECT_FALSE(state->isTypeHidden(places, false));
    EXPECT_EQ(b->getNodeMask(), 0u);
    EXPECT_EQ(c->getNodeMask(), 0u);
    EXPECT_NE(hub->getNodeMask(), 0u);
    EXPECT_TRUE(hubB->isViewHidden());
    EXPECT_TRUE(cd->isViewHidden());
    EXPECT_FALSE(hubA->isViewHidden());
    // Drawn as nothing: all four corners of a hidden band in one point.
    scene->getEdgeGroup()->updateGeometry();
    const osg::ref_ptr<osg::Vec3Array> corners = hubB->getCoordinates();
    EXPECT_EQ((*corners)[0], (*corners)[2]);
    EXPECT_NE((*hubA->getCoordinates())[0], (*hubA->getCoordinates())[2]);

    state->setTypeHidden(places, true, false);
    EXPECT_NE(b->getNodeMask(), 0u);
    EXPECT_FALSE(hubB->isViewHidden());
    EXPECT_FALSE(cd->isViewHidden());
}

// Hiding "knows" takes away hub-a and c-d, the only edges of a, c and d. Those nodes must stay
// visible even though no visible edge reaches them.
TEST_F(ViewStateTest, HidingAnEdgeTypeLeavesItsEndsShown)
{
    state->setTypeHidden(knows, false, true);
    EXPECT_TRUE(hubA->isViewHidden());
    EXPECT_TRUE(cd->isViewHidden());
    EXPECT_FALSE(hubB->isViewHidden());
    for (const auto &node : {hub, a, b, c, d})
        EXPECT_NE(node->getNodeMask(), 0u);
}

// With the hub in focus the lit part is hub, a and b with the edges among them; c, d and c-d are
// dimmed. Dimming shows as a lower alpha, and the colours recorded at the start must come back
// exactly.
TEST_F(ViewStateTest, NeighbourHighlightDimsAllButTheNeighbourhoodAndRestores)
{
    const osg::Vec4f hubColor = hub->getShownColor();
    const osg::Vec4f cdColor = drawnColor(cd);
    state->setFocusNodes({hub});
    // Off: the focus changes nothing.
    for (const auto &node : {hub, a, b, c, d})
        EXPECT_FALSE(node->isDimmed());

    state->setNeighbourHighlight(true);
    EXPECT_FALSE(hub->isDimmed());
    EXPECT_FALSE(a->isDimmed());
    EXPECT_FALSE(b->isDimmed());
    EXPECT_TRUE(c->isDimmed());
    EXPECT_TRUE(d->isDimmed());
    EXPECT_FALSE(hubA->isDimmed());
    EXPECT_FALSE(hubB->isDimmed());
    EXPECT_TRUE(cd->isDimmed());
    EXPECT_EQ(hub->getShownColor(), hubColor);
    EXPECT_LT(drawnColor(cd).a(), cdColor.a());
    // The hub is of the same type as d, so its undimmed alpha serves as the measure for d.
    EXPECT_LT(d->getShownColor().a(), hubColor.a());

    // An edge between two neighbours belongs to the neighbourhood; one from a neighbour to
    // a node outside does not.
    const osg::ref_ptr<Data::Edge> ab = graph->addEdge("a-b", a, b, road, false);
    const osg::ref_ptr<Data::Edge> ac = graph->addEdge("a-c", a, c, road, false);
    // The focus is set again after the edges are added, so the neighbourhood is worked out with
    // them. Both ends of a-b are lit; a-c leads to c, which is two steps from the hub and
    // therefore stays dark.
    state->setFocusNodes({hub});
    EXPECT_FALSE(ab->isDimmed());
    EXPECT_TRUE(ac->isDimmed());
    EXPECT_TRUE(c->isDimmed());
    // Without this, a would be a neighbour of c and the next focus would light more than c, d and
    // their edge.
    graph->removeEdge(ab);
    graph->removeEdge(ac);

    // Another focus moves the lit part along.
    state->setFocusNodes({c});
    EXPECT_TRUE(hub->isDimmed());
    EXPECT_FALSE(d->isDimmed());
    EXPECT_FALSE(cd->isDimmed());
    // Without a focus nothing is dimmed.
    state->setFocusNodes({});
    for (const auto &node : {hub, a, b, c, d})
        EXPECT_FALSE(node->isDimmed());

    // Dims c and d once more, so that switching the highlight off has something to restore.
    state->setFocusNodes({hub});
    state->setNeighbourHighlight(false);
    for (const auto &node : {hub, a, b, c, d})
        EXPECT_FALSE(node->isDimmed());
    EXPECT_EQ(hub->getShownColor(), hubColor);
    EXPECT_EQ(drawnColor(cd), cdColor);
}

// Node d lies outside the hub's neighbourhood, so it is dimmed before it is selected. Selection
// wins over dimming while it lasts, and deselecting leads back to the dimmed state, not straight
// to the full colour.
TEST_F(ViewStateTest, SelectionStaysBlackWhileDimmedAndItsOwnColourComesBack)
{
    state->setNeighbourHighlight(true);
    state->setFocusNodes({hub});
    // Taken from getColor, since the shown colour is already the dimmed one here.
    const osg::Vec4f own = d->getColor();
    d->setSelected(true);
    EXPECT_EQ(d->getShownColor(), osg::Vec4f(0, 0, 0, 1));
    d->setSelected(false);
    EXPECT_TRUE(d->isDimmed());
    state->setNeighbourHighlight(false);
    EXPECT_EQ(d->getShownColor(), own);
}

// Colours the nodes by an attribute, records what is shown, then makes that colouring permanent.
// The picture must not change while its source moves from the view colour to the nodes' own
// colours and, where a type is uniform, to the type.
TEST_F(ViewStateTest, ApplyingTheColouringKeepsThePictureAsOwnAndTypeColours)
{
    // Every person is an "x"; the places are one "y" and one "z".
    Data::AttributeKey kind;
    kind.id = QStringLiteral("d0");
    kind.forWhat = QStringLiteral("node");
    kind.name = QStringLiteral("kind");
    kind.type = QStringLiteral("string");
    graph->setAttributeKeys({kind});
    // Data values refer to their key by its index in the list set above, hence the 0 for "kind".
    for (const auto &[node, value] : {std::pair{hub, "x"}, std::pair{a, "x"}, std::pair{d, "x"},
                                      std::pair{b, "y"}, std::pair{c, "z"}})
        node->setData({{0, QString::fromLatin1(value)}});
    const qsizetype typeCount = graph->getTypes()->size();
    const osg::Vec4f placesColor = places->getSettingsColor();
    const osg::Vec4f knowsColor = hubA->getEdgeColor();
    // Counts the signal over all three applyColorMapping calls. The first and the last have no
    // mapping to apply and return false, so the count must end at 1.
    int applied = 0;
    QObject::connect(state.get(), &Vwr::ViewState::colorsApplied, [&] { ++applied; });

    EXPECT_FALSE(state->hasColorMapping());
    EXPECT_FALSE(state->applyColorMapping());
    ASSERT_TRUE(state->colorBy(QStringLiteral("kind"), true));
    EXPECT_TRUE(state->hasColorMapping());
    QHash<const Data::Node *, osg::Vec4f> seen;
    for (const auto &node : {hub, a, b, c, d})
        seen.insert(node.get(), node->getShownColor());
    // If "y" and "z" got the same colour, the places would be uniform too and the checks below
    // that their type keeps its colour would prove nothing.
    ASSERT_NE(seen.value(b.get()), seen.value(c.get()));

    ASSERT_TRUE(state->applyColorMapping());
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(state->hasColorMapping());
    EXPECT_TRUE(state->getColorAttribute(true).isEmpty());
    for (const auto &node : {hub, a, b, c, d}) {
        EXPECT_FALSE(node->hasViewColor()) << node->getName().toStdString();
        EXPECT_EQ(node->getColor(), seen.value(node.get())) << node->getName().toStdString();
        EXPECT_EQ(node->getShownColor(), seen.value(node.get()));
    }
    // One colour for all people: their type's now; the places differ and keep theirs.
    EXPECT_EQ(people->getSettingsColor(), seen.value(hub.get()));
    EXPECT_TRUE(people->isSettingsColorChanged());
    EXPECT_EQ(places->getSettingsColor(), placesColor);
    EXPECT_FALSE(places->isSettingsColorChanged());
    // Edges were not coloured by the attribute: untouched. No type came or went.
    EXPECT_EQ(hubA->getEdgeColor(), knowsColor);
    EXPECT_FALSE(knows->isSettingsColorChanged());
    EXPECT_EQ(graph->getTypes()->size(), typeCount);
    EXPECT_FALSE(state->applyColorMapping());
    EXPECT_EQ(applied, 1);
}

// Runs with both size settings empty, so the built-in factors apply. Going back to Uniform must
// give a scale of 1, which is not the same as minFactor.
TEST_F(ViewStateTest, SizeByDegreeAndBack)
{
    ASSERT_TRUE(state->sizeBy(Vwr::ViewState::SizeSource::Degree));
    EXPECT_EQ(state->getSizeSource(), Vwr::ViewState::SizeSource::Degree);
    // Degrees 2 (hub) and 1 (the others): the hub biggest, the others smallest.
    EXPECT_FLOAT_EQ(scaleOf(hub), Vwr::ViewState::maxFactor);
    EXPECT_FLOAT_EQ(scaleOf(a), Vwr::ViewState::minFactor);
    EXPECT_FLOAT_EQ(scaleOf(d), Vwr::ViewState::minFactor);
    ASSERT_TRUE(state->sizeBy(Vwr::ViewState::SizeSource::Uniform));
    for (const auto &node : {hub, a, b, c, d})
        EXPECT_FLOAT_EQ(scaleOf(node), 1.0);
}

// The smallest and largest node of "size by" from the settings.
struct SizeSettingCase
{
    // Becomes the end of the test's name, so it must be unique in the list and hold nothing but
    // letters, digits or underscores.
    const char *name;
    // The raw setting texts, as a user would write them; smallest and largest below are the
    // factors expected from them.
    const char *min;
    const char *max;
    float smallest;
    float largest;
};
// GoogleTest finds this through the argument's namespace and prints the name in place of the raw
// bytes of the struct. It has to stay in the same namespace as SizeSettingCase.
void PrintTo(const SizeSettingCase &c, std::ostream *os)
{
    *os << c.name;
}

class SizeSettings : public ViewStateTest, public testing::WithParamInterface<SizeSettingCase>
{
protected:
    void TearDown() override
    {
        App::ConfigStore::getInstance()->setValue("Viewer.Display.SizeByMin", "");
        App::ConfigStore::getInstance()->setValue("Viewer.Display.SizeByMax", "");
    }
};

// The settings are written after SetUp has built the state, so sizeBy has to use the values
// current at the call. In the case "set" the hub with degree 2 gets 4.5 and d with degree 1 gets
// 1.
TEST_P(SizeSettings, SizeByDegreeSpansTheSetFactors)
{
    const SizeSettingCase &setting = GetParam();
    App::ConfigStore::getInstance()->setValue("Viewer.Display.SizeByMin", setting.min);
    App::ConfigStore::getInstance()->setValue("Viewer.Display.SizeByMax", setting.max);
    // An exact comparison of floats works here because the factors in the list, such as 0.5 and
    // 4.5, are exact in binary.
    EXPECT_EQ(Vwr::ViewState::sizeFactors(), std::make_pair(setting.smallest, setting.largest));
    ASSERT_TRUE(state->sizeBy(Vwr::ViewState::SizeSource::Degree));
    EXPECT_FLOAT_EQ(scaleOf(hub), setting.largest);
    EXPECT_FLOAT_EQ(scaleOf(d), setting.smallest);
}

// Blanks around a number are ignored. A largest factor below the smallest is raised to it, so "2"
// and "1" give 2 and 2. Text that is no number and a negative value fall back to 0.5 and 3, while
// zero is accepted.
INSTANTIATE_TEST_SUITE_P(
    Settings, SizeSettings,
    testing::Values(SizeSettingCase{"absent", "", "", 0.5f, 3.0f},
                    SizeSettingCase{"set", "1", " 4.5 ", 1.0f, 4.5f},
                    SizeSettingCase{"largestBelowSmallest", "2", "1", 2.0f, 2.0f},
                    SizeSettingCase{"malformedAndNegative", "small", "-1", 0.5f, 3.0f},
                    SizeSettingCase{"zeroSmallest", "0", "2", 0.0f, 2.0f}),
    [](const testing::TestParamInfo<SizeSettingCase> &c) { return std::string(c.param.name); });

TEST_F(ViewStateTest, ANewGraphSwitchesEveryViewOff)
{
    state->setTypeHidden(places, true, true);
    state->setNeighbourHighlight(true);
    state->setFocusNodes({hub});
    int graphChanges = 0;
    QObject::connect(state.get(), &Vwr::ViewState::graphChanged, [&] { ++graphChanges; });
    std::unique_ptr<Data::Graph> other = SceneTestGraphs::makeGraph();
    scene->reload(other.get());
    EXPECT_EQ(graphChanges, 1);
    EXPECT_EQ(state->getGraph(), other.get());
    // The fixture still owns the first graph, so its type can be asked about after the scene has
    // moved on.
    EXPECT_FALSE(state->isTypeHidden(places, true));
    // The highlight switch is the user's and stays; with no focus nothing is dimmed.
    EXPECT_TRUE(state->isNeighbourHighlight());
    // The other graph is a local and dies at the end of this body, before the scene does. Going
    // back to the fixture's graph keeps the scene from pointing at a destroyed one.
    scene->reload(graph.get());
}

} // namespace
