#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "qosg/ViewerQT.h"
#include "tests/common/TestUtil.h"
#include "tools/graph3d-layout/RandomGraph.h"
#include "viewer/GraphScene.h"

#include <QTest>

#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

void setValue(const char *key, const QString &value)
{
    App::ConfigStore::getInstance()->setValue(QLatin1String(key), value);
}

// A graph whose nodes all stand where they are drawn: nothing glides.
std::unique_ptr<Data::Graph> stillGraph(bool oriented)
{
    std::unique_ptr<Data::Graph> graph = Layout::RandomGraph::generate(40, 2, 7);
    if (oriented) {
        Data::Type *type = graph->addType(QStringLiteral("arrow"));
        const QList<osg::ref_ptr<Data::Node>> nodes = graph->getNodes()->values();
        graph->addEdge(QStringLiteral("a"), nodes.at(0), nodes.at(1), type, true);
    }
    return graph;
}

struct RedrawOnDemandTest : ::testing::Test
{
    std::unique_ptr<Data::Graph> graph;
    std::unique_ptr<Vwr::GraphScene> scene;
    std::unique_ptr<QOSG::ViewerQT> viewer;
    unsigned long long layoutIterations = 0;

    void SetUp() override
    {
        setValue("Viewer.Display.RedrawOnDemand", "1");
        setValue("Viewer.Display.AnimationFrameRate", "10");
        setValue("Viewer.Display.InterpolationSpeed", "0.1");
    }

    void TearDown() override
    {
        viewer.reset();
        scene.reset();
        setValue("Viewer.Display.RedrawOnDemand", QString());
        setValue("Viewer.Display.AnimationFrameRate", QString());
        setValue("Viewer.Display.InterpolationSpeed", QString());
    }

    void show(bool oriented)
    {
        graph = stillGraph(oriented);
        scene = std::make_unique<Vwr::GraphScene>(graph.get());
        viewer = std::make_unique<QOSG::ViewerQT>(nullptr, scene.get());
        viewer->setSceneData(scene->getRoot().get());
        viewer->setLayoutActivity([this] { return layoutIterations; });
        viewer->resize(200, 150);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        ASSERT_TRUE(TestUtil::waitFor([&] { return viewer->getFramesDrawn() >= 1; }, 10000));
    }

    // Frames drawn while the event loop runs for ms milliseconds.
    unsigned long long framesOver(int ms)
    {
        const unsigned long long before = viewer->getFramesDrawn();
        QTest::qWait(ms);
        return viewer->getFramesDrawn() - before;
    }

    bool drawsWithin(int ms)
    {
        const unsigned long long before = viewer->getFramesDrawn();
        return TestUtil::waitFor([&] { return viewer->getFramesDrawn() > before; }, ms);
    }
};

TEST_F(RedrawOnDemandTest, IdleViewWithoutOrientedEdgesDrawsNothing)
{
    show(false);
    ASSERT_TRUE(TestUtil::waitFor([&] { return viewer->isIdle(); }, 10000));
    EXPECT_EQ(framesOver(1000), 0u);
    EXPECT_TRUE(viewer->isIdle());
}

TEST_F(RedrawOnDemandTest, WithoutTheSettingEveryTickDraws)
{
    setValue("Viewer.Display.RedrawOnDemand", QString());
    show(false);
    EXPECT_GT(framesOver(500), 5u);
    EXPECT_FALSE(viewer->isIdle());
}

TEST_F(RedrawOnDemandTest, OrientedEdgesAnimateAtTheConfiguredRate)
{
    show(true);
    // Past the grace time of the window's appearance.
    QTest::qWait(600);
    const unsigned long long frames = framesOver(1000);
    // 10 frames a second, give or take a slow machine.
    EXPECT_GE(frames, 3u);
    EXPECT_LE(frames, 13u);
}

TEST_F(RedrawOnDemandTest, IdleViewDrawsAgainWhenSomethingChanges)
{
    show(false);
    ASSERT_TRUE(TestUtil::waitFor([&] { return viewer->isIdle(); }, 10000));

    viewer->requestFrame();
    EXPECT_TRUE(drawsWithin(2000)) << "redraw request";
    ASSERT_TRUE(TestUtil::waitFor([&] { return viewer->isIdle(); }, 10000));

    ++layoutIterations;
    EXPECT_TRUE(drawsWithin(2000)) << "layout iterated";
    ASSERT_TRUE(TestUtil::waitFor([&] { return viewer->isIdle(); }, 10000));

    QTest::mouseMove(viewer.get(), QPoint(50, 40));
    EXPECT_TRUE(drawsWithin(2000)) << "mouse input";
    ASSERT_TRUE(TestUtil::waitFor([&] { return viewer->isIdle(); }, 10000));

    // A node moved far away: the drawn node glides there over several frames.
    graph->getNodes()->first()->setTargetPosition(osg::Vec3f(500, 0, 0));
    viewer->requestFrame();
    EXPECT_TRUE(drawsWithin(2000));
    EXPECT_GT(framesOver(300), 3u) << "node gliding";

    viewer->resize(220, 160);
    EXPECT_TRUE(drawsWithin(2000)) << "resize";
}

} // namespace
