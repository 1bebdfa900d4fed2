#include "tests/viewer/SceneTestGraphs.h"
#include "viewer/GraphScene.h"

#include <gtest/gtest.h>
#include <osg/GraphicsContext>
#include <osg/Image>
#include <osgViewer/Viewer>

namespace {

const int Size = 256;

// Reads the colour buffer back after the camera has drawn.
struct ReadBack : public osg::Camera::DrawCallback
{
    explicit ReadBack(osg::Image *target)
        : image(target)
    {}
    void operator()(osg::RenderInfo &) const override
    {
        image->readPixels(0, 0, Size, Size, GL_RGB, GL_UNSIGNED_BYTE);
    }
    osg::ref_ptr<osg::Image> image;
};

osg::ref_ptr<osg::GraphicsContext> createContext()
{
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->x = 0;
    traits->y = 0;
    traits->width = Size;
    traits->height = Size;
    traits->doubleBuffer = false;
    traits->windowDecoration = false;
    traits->pbuffer = true;
    traits->readDISPLAY();
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits);
    if (gc && gc->valid())
        return gc;
    // No pbuffer support: a small undecorated window serves as well under Xvfb.
    traits->pbuffer = false;
    traits->doubleBuffer = true;
    gc = osg::GraphicsContext::createGraphicsContext(traits);
    return gc && gc->valid() ? gc : nullptr;
}

class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTestGraphs::setDefaults();
        App::ConfigStore *conf = App::ConfigStore::getInstance();
        // Untextured drawing, so the colours read back are the elements' own colours.
        conf->setValue("Viewer.Textures.Node", "");
        conf->setValue("Viewer.Textures.Edge", "");
        conf->setValue("Viewer.Textures.DefaultNodeScale", "1.5");
        conf->setValue("Viewer.Display.BackGround.R", "0");
        conf->setValue("Viewer.Display.BackGround.G", "0");
        conf->setValue("Viewer.Display.BackGround.B", "255");
    }

    osg::Vec3ub pixel(const osg::Vec3d &world) const
    {
        const osg::Matrixd toWindow = viewer->getCamera()->getViewMatrix()
                                      * viewer->getCamera()->getProjectionMatrix()
                                      * viewer->getCamera()->getViewport()->computeWindowMatrix();
        const osg::Vec3d w = world * toWindow;
        return at(int(w.x()), int(w.y()));
    }

    osg::Vec3ub at(int x, int y) const
    {
        const unsigned char *p = image->data(x, y);
        return osg::Vec3ub(p[0], p[1], p[2]);
    }

    osg::ref_ptr<osgViewer::Viewer> viewer;
    osg::ref_ptr<osg::Image> image = new osg::Image;
};

TEST_F(RenderTest, NodesEdgesAndSkyAppearWhereTheCameraSaysTheyAre)
{
    osg::ref_ptr<osg::GraphicsContext> gc = createContext();
    ASSERT_TRUE(gc) << "no GL context on DISPLAY";

    auto graph = SceneTestGraphs::makeGraph();
    Data::Type *nodeType = SceneTestGraphs::nodeType(graph.get()); // opaque yellow
    auto *edgeSettings = new QMap<QString, QString>(Data::Type::defaultSettings());
    edgeSettings->insert("color.R", "1");
    edgeSettings->insert("color.G", "0");
    edgeSettings->insert("color.B", "0");
    Data::Type *edgeType = graph->addType("edge", edgeSettings);
    auto a = graph->addNode("a", nodeType, osg::Vec3f(0, 0, 0));
    auto b = graph->addNode("b", nodeType, osg::Vec3f(10, 0, 0));
    auto c = graph->addNode("c", nodeType, osg::Vec3f(10, 8, 0));
    graph->addEdge("ab", a, b, edgeType, false);
    graph->addEdge("bc", b, c, edgeType, false);

    viewer = new osgViewer::Viewer;
    viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
    osg::Camera *camera = viewer->getCamera();
    camera->setGraphicsContext(gc);
    camera->setViewport(new osg::Viewport(0, 0, Size, Size));
    camera->setClearColor(osg::Vec4(0, 0, 0, 1));
    camera->setProjectionMatrixAsPerspective(30.0, 1.0, 1.0, 1000.0);
    camera->setViewMatrixAsLookAt(osg::Vec3d(5, 4, 40), osg::Vec3d(5, 4, 0), osg::Vec3d(0, 1, 0));
    camera->setFinalDrawCallback(new ReadBack(image.get()));
    const GLenum buffer = gc->getTraits()->doubleBuffer ? GL_BACK : GL_FRONT;
    camera->setDrawBuffer(buffer);
    camera->setReadBuffer(buffer);

    Vwr::GraphScene scene(graph.get(), camera);
    viewer->setSceneData(scene.getRoot().get());
    viewer->realize();
    ASSERT_TRUE(viewer->isRealized());
    for (int i = 0; i < 3; ++i) {
        viewer->frame();
        scene.update();
    }
    viewer->frame();
    ASSERT_EQ(image->s(), Size);

    // Nodes: opaque yellow squares (half side 1.5) at their positions, sampled in a corner
    // that no edge band (half width 1) covers.
    const std::pair<osg::ref_ptr<Data::Node>, osg::Vec3d> samples[] = {
        {a, {-1.2, 1.2, 0}}, {b, {1.3, -1.3, 0}}, {c, {-1.3, 1.3, 0}}};
    for (const auto &[n, offset] : samples) {
        const osg::Vec3ub p = pixel(osg::Vec3d(n->getTargetPosition()) + offset);
        EXPECT_GT(p.r(), 200) << "node " << n->getName().toStdString();
        EXPECT_GT(p.g(), 200) << "node " << n->getName().toStdString();
        EXPECT_LT(p.b(), 60) << "node " << n->getName().toStdString();
    }
    // Edges: red bands half way between their ends.
    for (const osg::Vec3d &mid : {osg::Vec3d(5, 0, 0), osg::Vec3d(10, 4, 0)}) {
        const osg::Vec3ub p = pixel(mid);
        EXPECT_GT(p.r(), 200) << mid.x() << "," << mid.y();
        EXPECT_LT(p.g(), 60) << mid.x() << "," << mid.y();
        EXPECT_LT(p.b(), 60) << mid.x() << "," << mid.y();
    }
    // Sky: blue shading to black, never red or green, and not simply the black clear.
    int blue = 0;
    for (int x = 4; x < Size; x += 25) {
        const osg::Vec3ub top = at(x, Size - 5);
        EXPECT_LT(top.r(), 30);
        EXPECT_LT(top.g(), 30);
        if (top.b() > 20)
            ++blue;
    }
    EXPECT_GT(blue, 3);
}

} // namespace
