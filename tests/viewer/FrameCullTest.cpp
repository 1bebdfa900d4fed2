// The frame-loop shortcuts of the scene: the rotation shared by a node group's transforms,
// the flat cull of the node group, the bands the edges read back from the shared arrays
// and the render state a node type shares with its nodes. Each must give what the plain
// OpenSceneGraph path gives.

#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/DrawCallCount.h"
#include "viewer/EdgeGroup.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeGroup.h"
#include "viewer/ScreenAutoTransform.h"

#include <osg/AutoTransform>
#include <osg/FrameStamp>
#include <osgUtil/RenderStage>
#include <osgUtil/SceneView>

#include <gtest/gtest.h>
#include <map>

namespace {

using SceneTestGraphs::makeGraph;
using SceneTestGraphs::nodeType;

// The default view looks from here at the origin, so normalizing this vector gives the direction
// from the screen plane back to the eye. Its length is about 427 units.
const osg::Vec3d Eye(120.0, -400.0, 90.0);

// Builds a view that needs no window: the tests run its cull and read the render stage it leaves,
// and never draw. Tests wanting another camera overwrite the view matrix afterwards and keep the
// 40 degree, 4:3 projection.
osg::ref_ptr<osgUtil::SceneView> makeView(osg::Node *scene)
{
    osg::ref_ptr<osgUtil::SceneView> view = new osgUtil::SceneView;
    // setDefaults creates the cull visitor and render stage that cull works with. Passing this
    // flag alone leaves out the headlight that the standard settings add.
    view->setDefaults(osgUtil::SceneView::COMPILE_GLOBJECTS_AT_INIT);
    view->setViewport(0, 0, 640, 480);
    view->setProjectionMatrixAsPerspective(40.0, 640.0 / 480.0, 1.0, 5000.0);
    view->setViewMatrixAsLookAt(Eye, osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    // Nothing advances this stamp, so repeated culls of one view all run with the same frame
    // number.
    view->setFrameStamp(new osg::FrameStamp);
    view->setSceneData(scene);
    return view;
}

// The model-view matrix of every render leaf of the last cull, by drawable.
void collectLeaves(osgUtil::RenderBin *bin, std::map<const osg::Drawable *, osg::Matrixd> &out)
{
    // A bin sorted by depth moves its leaves out of the state graphs into this flat list, while
    // other bins keep them in the state graphs. Both places have to be read, or the transparent
    // squares or the rest would be missed.
    for (osgUtil::RenderLeaf *leaf : bin->getRenderLeafList())
        out[leaf->getDrawable()] = *leaf->_modelview;
    for (osgUtil::StateGraph *graph : bin->getStateGraphList())
        for (const osg::ref_ptr<osgUtil::RenderLeaf> &leaf : graph->_leaves)
            out[leaf->getDrawable()] = *leaf->_modelview;
    // Bins with their own number, such as the transparent one, hang below the stage as children. A
    // drawable met more than once keeps the matrix of the last leaf visited.
    for (auto &entry : bin->getRenderBinList())
        collectLeaves(entry.second.get(), out);
}

// The tolerance is absolute and applies to each of the 16 elements, so it has to suit the largest
// one, usually a translation.
bool near(const osg::Matrixd &a, const osg::Matrixd &b, double eps = 1e-6)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(a(r, c) - b(r, c)) > eps)
                return false;
    return true;
}

class FrameCullTest : public ::testing::Test
{
protected:
    void SetUp() override { SceneTestGraphs::setDefaults(); }
};

TEST_F(FrameCullTest, SharedRotationTurnsTheSquareToTheScreenLikeAPlainAutoTransform)
{
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    auto a = graph->addNode("a", type, osg::Vec3f(10, 20, 30));
    auto b = graph->addNode("b", type, osg::Vec3f(-50, 5, 0));
    // The edge puts b's group below a's, so the cull also has to reach a nested node.
    graph->addEdge("ab", a, b, type, false);
    Vwr::NodeGroup group(graph->getNodes());

    // The same place under a plain osg::AutoTransform, culled by the same view.
    osg::ref_ptr<osg::AutoTransform> plain = new osg::AutoTransform;
    plain->setAutoRotateMode(osg::AutoTransform::ROTATE_TO_SCREEN);
    plain->setPosition(osg::Vec3d(10, 20, 30));
    osg::ref_ptr<osg::Geode> probe = new osg::Geode;
    // The probe needs a drawable of its own: the leaves are collected by drawable, and a shared
    // square would leave one entry for two places.
    probe->addDrawable(
        new osg::Geometry(*a->getDrawable(0)->asGeometry(), osg::CopyOp::DEEP_COPY_ALL));
    plain->addChild(probe);
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(group.getGroup());
    root->addChild(plain);

    osg::ref_ptr<osgUtil::SceneView> view = makeView(root.get());
    // The matrices below are asked for without a visitor, so they can only hold the rotation found
    // during this cull. Reading them earlier would compare transforms not yet turned to the
    // screen.
    view->cull();

    osg::Matrixd shared;
    group.getAutoTransforms().value(a->getId())->computeLocalToWorldMatrix(shared, nullptr);
    osg::Matrixd reference;
    plain->computeLocalToWorldMatrix(reference, nullptr);
    EXPECT_TRUE(near(shared, reference)) << "shared rotation differs from osg::AutoTransform";

    // The square's normal points back along the line of sight, toward the eye.
    osg::Vec3d normal = osg::Matrixd::transform3x3(osg::Vec3d(0, 0, 1), shared);
    normal.normalize();
    // Turning to the screen makes a square parallel to the view plane, not aimed at the eye point.
    // The expected normal is therefore the same for every place, which is what allows one rotation
    // to be shared. From a's place the eye lies along (110, -420, 60), and that is not the
    // direction tested.
    osg::Vec3d toEye = Eye;
    toEye.normalize();
    EXPECT_NEAR(normal * toEye, 1.0, 1e-6);

    // The drawn matrix of the square is the plain transform's one.
    std::map<const osg::Drawable *, osg::Matrixd> leaves;
    collectLeaves(view->getRenderStage(), leaves);
    // These have to stop the test, because operator[] on the map adds an identity matrix for a
    // missing drawable, and two missing squares would then compare as equal.
    ASSERT_TRUE(leaves.count(a->getDrawable(0)));
    ASSERT_TRUE(leaves.count(b->getDrawable(0)));
    ASSERT_TRUE(leaves.count(probe->getDrawable(0)));
    // Model-view matrices include the camera's distance of about 427 units, hence a wider
    // tolerance than the default.
    EXPECT_TRUE(near(leaves[a->getDrawable(0)], leaves[probe->getDrawable(0)], 1e-4));
}

TEST_F(FrameCullTest, CameraTurnTurnsEverySquareInTheNextCull)
{
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    auto a = graph->addNode("a", type, osg::Vec3f(1, 2, 3));
    Vwr::NodeGroup group(graph->getNodes());
    osg::ref_ptr<osgUtil::SceneView> view = makeView(group.getGroup().get());
    view->cull();
    // The sight line now runs along z, so the up vector has to be y; with z as up the look-at
    // matrix would be degenerate.
    view->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 500), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0));
    // The frame number is the same as in the first cull, so a rotation kept per frame number would
    // be stale here. The new one has to come from the changed view matrix.
    view->cull();
    osg::Matrixd m;
    group.getAutoTransforms().value(a->getId())->computeLocalToWorldMatrix(m, nullptr);
    osg::Vec3d normal = osg::Matrixd::transform3x3(osg::Vec3d(0, 0, 1), m);
    normal.normalize();
    EXPECT_NEAR(normal * osg::Vec3d(0, 0, 1), 1.0, 1e-6);
}

TEST_F(FrameCullTest, NodesOutsideTheViewAreNotDrawnAndLabelledNodesAre)
{
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    auto inside = graph->addNode("in", type, osg::Vec3f(0, 0, 0));
    // With the eye moved to y = -400 and looking along +y, this node lies 400 units behind the
    // camera.
    auto behind = graph->addNode("out", type, osg::Vec3f(0, -800, 0));
    // At depth 600 the view reaches about 218 units up and down and 291 to each side, so (-60,
    // 200, -40) is well inside. It guards against a cull that drops too much.
    auto far = graph->addNode("far", type, osg::Vec3f(-60, 200, -40));
    auto labelled = graph->addNode("with label", type, osg::Vec3f(5, 0, 0));
    labelled->showLabel(true);
    Vwr::NodeGroup group(graph->getNodes());
    group.updatePositions(1.0f);
    osg::ref_ptr<osgUtil::SceneView> view = makeView(group.getGroup().get());
    view->setViewMatrixAsLookAt(osg::Vec3d(0, -400, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    view->cull();
    std::map<const osg::Drawable *, osg::Matrixd> leaves;
    collectLeaves(view->getRenderStage(), leaves);
    EXPECT_TRUE(leaves.count(inside->getDrawable(0)));
    EXPECT_FALSE(leaves.count(behind->getDrawable(0)));
    EXPECT_TRUE(leaves.count(far->getDrawable(0)));
    EXPECT_TRUE(leaves.count(labelled->getDrawable(0)));
    EXPECT_TRUE(leaves.count(labelled->getLabel().get()));
}

TEST_F(FrameCullTest, GroupBoundFollowsMovedNodes)
{
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    auto a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));
    auto b = graph->addNode("b", type, osg::Vec3f(10, 0, 0));
    graph->addEdge("ab", a, b, type, false);
    Vwr::NodeGroup group(graph->getNodes());
    group.updatePositions(1.0f);
    EXPECT_TRUE(group.getGroup()->getBound().contains(osg::Vec3f(10, 0, 0)));
    // Only the target changes here; updatePositions(1.0f) then brings the node all the way to it.
    b->setTargetPosition(osg::Vec3f(500, 0, 0));
    group.updatePositions(1.0f);
    const osg::BoundingSphere bound = group.getGroup()->getBound();
    EXPECT_TRUE(bound.contains(osg::Vec3f(500, 0, 0)));
    EXPECT_TRUE(bound.contains(osg::Vec3f(0, 0, 0)));
    // The nested group of b (below a's) knows the new place too, for picking.
    const osg::ref_ptr<osg::AutoTransform> tb = group.getAutoTransforms().value(b->getId());
    // getParent(0) below is valid only if the transform hangs in some group.
    ASSERT_GT(tb->getNumParents(), 0u);
    EXPECT_TRUE(tb->getParent(0)->getBound().contains(osg::Vec3f(500, 0, 0)));
    // The second move goes to the opposite side, so a bound still cached around x = 500 would not
    // contain the new place.
    b->setTargetPosition(osg::Vec3f(-300, 0, 0));
    group.updatePositions(1.0f);
    EXPECT_TRUE(tb->getParent(0)->getBound().contains(osg::Vec3f(-300, 0, 0)));
    EXPECT_TRUE(group.getGroup()->getBound().contains(osg::Vec3f(-300, 0, 0)));
}

TEST_F(FrameCullTest, EdgeBandsAndLengthFollowTheFrame)
{
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    auto a = graph->addNode("a", type, osg::Vec3f(0, 0, 0));
    auto b = graph->addNode("b", type, osg::Vec3f(10, 0, 0));
    auto e = graph->addEdge("ab", a, b, type, false);
    Vwr::EdgeGroup group(graph->getEdges());
    b->setCurrentPosition(osg::Vec3f(0, 0, 7));
    a->setCurrentPosition(osg::Vec3f(0, 0, 0));
    // Moving the nodes does not by itself give the edge its new band; this call recomputes the
    // shared arrays from the current ends, here 7 apart along z.
    group.updateGeometry();
    EXPECT_FLOAT_EQ(e->getLength(), 7.0f);
    const osg::Vec3Array &shared =
        *static_cast<const osg::Vec3Array *>(group.getEdgeGeometry()->getVertexArray());
    // The edge's four corners start at getFirst() in the shared array. They are compared exactly,
    // since they should be the same values and not a second computation.
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_EQ((*e->getCoordinates())[i], shared[e->getFirst() + i]);
    EXPECT_EQ((*e->getEdgeTexCoords())[2], osg::Vec2f(3, 0));

    // Computing its own band again, the edge no longer follows the shared arrays.
    e->updateCoordinates(osg::Vec3f(0, 0, 0), osg::Vec3f(10, 0, 0));
    // The nodes are still 7 apart, so a length of 10 can only come from the ends passed in.
    EXPECT_FLOAT_EQ(e->getLength(), 10.0f);
    EXPECT_EQ((*e->getCoordinates())[2], osg::Vec3f(10, -1, 0));
}

TEST_F(FrameCullTest, NodesOfATypeShareItsRenderStateUntilTheSettingsAreReread)
{
    auto graph = makeGraph();
    Data::Type *type = nodeType(graph.get());
    auto a = graph->addNode("a", type);
    auto b = graph->addNode("b", type);
    osg::StateSet *first = a->getDrawable(0)->getStateSet();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, b->getDrawable(0)->getStateSet());
    EXPECT_EQ(first->getRenderingHint(), int(osg::StateSet::TRANSPARENT_BIN));

    // Rereading the settings refills the shared state in place: the squares keep it, with
    // the type's current texture.
    Vwr::GraphScene scene(graph.get());
    scene.reloadConfig();
    osg::StateSet *second = a->getDrawable(0)->getStateSet();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second, b->getDrawable(0)->getStateSet());
    EXPECT_EQ(second->getRenderingHint(), int(osg::StateSet::TRANSPARENT_BIN));
    EXPECT_EQ(second->getTextureAttribute(0, osg::StateAttribute::TEXTURE),
              type->getTexture().get());
    EXPECT_EQ(second->getAttribute(osg::StateAttribute::DEPTH) != nullptr, true);
    // Loading the type's settings directly gives it a new state set, unlike the scene's reload
    // above, which keeps the address the squares already hold.
    type->loadConfig();
    EXPECT_NE(type->getStateSet().get(), second);
}

// Draw calls of one cull of a graph of nodes of two types (and two textures) with a few
// labels, by number of nodes, drawn separately and in batches.
struct DrawCallCase
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char *name;
    // Written as the setting's text: empty gives separate drawing, and "1" batches both graph
    // sizes used below.
    const char *batchedFrom;
    bool batched;
};

// GoogleTest finds this by argument lookup. Without it a failing case would be shown as the raw
// bytes of the struct, pointers included.
void PrintTo(const DrawCallCase &c, std::ostream *os)
{
    *os << c.name;
}

class DrawCallTest : public FrameCullTest, public ::testing::WithParamInterface<DrawCallCase>
{
protected:
    // Builds a fresh graph and scene, culls once and returns the number of draw calls. It needs at
    // least three nodes because of the labels.
    size_t drawCalls(int nodes)
    {
        // Has to be set before the scene is constructed, since the scene is expected to be batched
        // or not right after that.
        App::ConfigStore::getInstance()->setValue("Viewer.Display.BatchedMinNodes",
                                                  GetParam().batchedFrom);
        auto graph = makeGraph();
        Data::Type *plain = nodeType(graph.get());
        auto *settings = new QMap<QString, QString>(Data::Type::defaultSettings());
        settings->insert("textureFile", "img/textures/node.png");
        Data::Type *textured = graph->addType("textured", settings);
        std::vector<osg::ref_ptr<Data::Node>> all;
        // Even nodes are textured and odd ones plain, in rows of 20 spaced 5 apart: node 45 is
        // plain and sits at (25, 10, 0).
        for (int i = 0; i < nodes; ++i)
            all.push_back(
                graph->addNode(QString::number(i), i % 2 ? plain : textured,
                               osg::Vec3f(float(i % 20) * 5.0f, float(i / 20) * 5.0f, 0.0f)));
        for (int i = 1; i < nodes; ++i)
            graph->addEdge(QString("e%1").arg(i), all[size_t(i - 1)], all[size_t(i)], plain, false);
        // Three labels whatever the size, so their share of the draw calls is the same in both
        // counts.
        for (int i = 0; i < 3; ++i)
            all[size_t(i)]->showLabel(true);
        Vwr::GraphScene scene(graph.get(), nullptr);
        EXPECT_EQ(scene.getNodeGroup()->isBatched(), GetParam().batched);
        osg::ref_ptr<osgUtil::SceneView> view = makeView(scene.getRoot().get());
        // From 400 units away the view covers about 145 units up and down from (50, 50). The
        // largest grid spans 0 to 95, so no node is culled and the counts depend on the drawing
        // alone.
        view->setViewMatrixAsLookAt(osg::Vec3d(50, 50, 400), osg::Vec3d(50, 50, 0),
                                    osg::Vec3d(0, 1, 0));
        scene.update();
        view->cull();
        return Vwr::DrawCallCount::of(view->getRenderStage());
    }
};

TEST_P(DrawCallTest, GrowWithTheNodesOnlyWhenDrawnSeparately)
{
    const size_t few = drawCalls(40);
    const size_t many = drawCalls(400);
    // Keeps the batched comparison from passing with two empty culls.
    EXPECT_GT(few, 0u);
    if (GetParam().batched) {
        EXPECT_EQ(many, few);
    } else {
        // 400 - 40 = 360 more nodes, each costing at least one draw call of its own.
        EXPECT_GE(many, few + 360);
    }
}

INSTANTIATE_TEST_SUITE_P(Drawings, DrawCallTest,
                         ::testing::Values(DrawCallCase{"Separate", "", false},
                                           DrawCallCase{"Batched", "1", true}),
                         [](const ::testing::TestParamInfo<DrawCallCase> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
