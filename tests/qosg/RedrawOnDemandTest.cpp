#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "qosg/ViewerQT.h"
#include "tests/common/TestUtil.h"
#include "tools/graph3d-layout/RandomGraph.h"
#include "viewer/GraphScene.h"
#include "viewer/StatsOverlay.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QTest>

#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Activity = Vwr::StatsOverlay::Activity;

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

// Other programs' windows on the test's display (which has no window manager) take the
// keyboard focus and give it back as they come and go; each time it comes back the view's
// window is activated, which the view takes for input and answers with a few frames. What
// these tests count is the view's own drawing: once the window is up, its activations stop
// here.
class ActivationFilter : public QObject
{
public:
    ActivationFilter() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::WindowActivate;
    }
};

struct RedrawOnDemandTest : ::testing::Test
{
    std::unique_ptr<Data::Graph> graph;
    std::unique_ptr<Vwr::GraphScene> scene;
    std::unique_ptr<QOSG::ViewerQT> viewer;
    std::unique_ptr<ActivationFilter> activations;
    unsigned long long layoutIterations = 0;

    void SetUp() override
    {
        setValue("Viewer.Display.RedrawOnDemand", "1");
        setValue("Viewer.Display.AnimationFrameRate", "10");
        setValue("Viewer.Display.SettledAnimationFrameRate", QString());
        setValue("Viewer.Display.InterpolationSpeed", "0.1");
    }

    void TearDown() override
    {
        activations.reset();
        viewer.reset();
        scene.reset();
        setValue("Viewer.Display.RedrawOnDemand", QString());
        setValue("Viewer.Display.AnimationFrameRate", QString());
        setValue("Viewer.Display.SettledAnimationFrameRate", QString());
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
        activations = std::make_unique<ActivationFilter>();
    }

    // Frames drawn while the event loop runs for ms milliseconds.
    unsigned long long framesOver(int ms)
    {
        const unsigned long long before = viewer->getFramesDrawn();
        QTest::qWait(ms);
        return viewer->getFramesDrawn() - before;
    }

    // Whether count more frames are drawn within ms milliseconds.
    bool drawsFramesWithin(unsigned count, int ms)
    {
        const unsigned long long before = viewer->getFramesDrawn();
        return TestUtil::waitFor([&] { return viewer->getFramesDrawn() >= before + count; }, ms);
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
    // Frames keep coming although nothing asks for them, however slowly a loaded machine
    // draws them.
    EXPECT_TRUE(drawsFramesWithin(6, 10000));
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

struct SettledRateCase
{
    const char *name;
    const char *settledRate;
    unsigned fewest;
    unsigned most;
};

void PrintTo(const SettledRateCase &c, std::ostream *os)
{
    *os << c.name;
}

struct SettledAnimation : RedrawOnDemandTest, ::testing::WithParamInterface<SettledRateCase>
{};

// The fixture's layout never iterates: it stands still from the start.
TEST_P(SettledAnimation, OrientedEdgesFollowTheSettledRateOnceTheLayoutStandsStill)
{
    setValue("Viewer.Display.SettledAnimationFrameRate", GetParam().settledRate);
    show(true);
    // Past the grace time of the window's appearance and the layout's second.
    QTest::qWait(1200);
    const unsigned long long frames = framesOver(2000);
    EXPECT_GE(frames, GetParam().fewest);
    EXPECT_LE(frames, GetParam().most);

    // A layout that moves again brings the full rate back.
    const unsigned long long before = viewer->getFramesDrawn();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) {
        ++layoutIterations;
        QTest::qWait(50);
    }
    EXPECT_GE(viewer->getFramesDrawn() - before, 5u);
}

INSTANTIATE_TEST_SUITE_P(Rates, SettledAnimation,
                         ::testing::Values(SettledRateCase{"holdStill", "0", 0, 0},
                                           SettledRateCase{"twoPerSecond", "2", 2, 6},
                                           // Absent: the animation rate of 10 goes on.
                                           SettledRateCase{"absent", "", 8, 26}),
                         [](const ::testing::TestParamInfo<SettledRateCase> &param) {
                             return std::string(param.param.name);
                         });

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

    // Two moves: a move to where the pointer already is (a repeated run) is no event.
    QTest::mouseMove(viewer.get(), QPoint(50, 40));
    QTest::mouseMove(viewer.get(), QPoint(52, 41));
    EXPECT_TRUE(drawsWithin(2000)) << "mouse input";
    ASSERT_TRUE(TestUtil::waitFor([&] { return viewer->isIdle(); }, 10000));

    // A node moved far away: the drawn node glides there over several frames.
    graph->getNodes()->first()->setTargetPosition(osg::Vec3f(500, 0, 0));
    viewer->requestFrame();
    EXPECT_TRUE(drawsWithin(2000));
    // The one request is long answered; the glide draws on by itself.
    EXPECT_TRUE(drawsFramesWithin(4, 10000)) << "node gliding";

    viewer->resize(220, 160);
    EXPECT_TRUE(drawsWithin(2000)) << "resize";
}

// Pixels of the mark's idle colour (bright green) in the top right quarter of a picture.
int idleMarkPixels(const QImage &picture)
{
    int count = 0;
    for (int y = 0; y < picture.height() / 4; ++y)
        for (int x = picture.width() / 2; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.green() > 150 && c.green() > c.red() + 60 && c.green() > c.blue() + 60)
                ++count;
        }
    return count;
}

TEST_F(RedrawOnDemandTest, StatisticsOverlayMarksTheIdleViewAndKeepsItQuiet)
{
    show(false);
    viewer->resize(640, 480);
    ASSERT_TRUE(TestUtil::waitFor([&] { return viewer->isIdle(); }, 10000));
    const QImage without = viewer->grabFramebuffer();

    Vwr::StatsOverlay *overlay = viewer->getStatsOverlay();
    ASSERT_NE(overlay, nullptr);
    QTest::keyClick(viewer.get(), Qt::Key_S);
    ASSERT_TRUE(TestUtil::waitFor([&] { return overlay->isShown(); }, 5000));
    // The key press itself keeps the view drawing for a moment; then it rests.
    ASSERT_TRUE(TestUtil::waitFor(
        [&] { return overlay->getMarkText() == Vwr::StatsOverlay::textOf(Activity::Idle); },
        10000));
    EXPECT_EQ(overlay->getMarkText(), "idle");
    // Only the overlay's own refresh, twice a second.
    const unsigned long long frames = framesOver(2000);
    EXPECT_GE(frames, 1u);
    EXPECT_LE(frames, 6u);
    EXPECT_EQ(overlay->getMarkText(), "idle");

    const QImage with = viewer->grabFramebuffer();
    EXPECT_EQ(idleMarkPixels(without), 0);
    EXPECT_GT(idleMarkPixels(with), 0) << "the mark is not in the picture";
}

struct ActivityCase
{
    const char *name;
    Activity expected;
};

void PrintTo(const ActivityCase &c, std::ostream *os)
{
    *os << c.name;
}

struct OverlayActivity : RedrawOnDemandTest, ::testing::WithParamInterface<ActivityCase>
{};

// The mark names what made the view draw, and goes back to idle afterwards.
TEST_P(OverlayActivity, MarkNamesWhatKeepsTheViewDrawing)
{
    const Activity expected = GetParam().expected;
    show(expected == Activity::Animation);
    Vwr::StatsOverlay *overlay = viewer->getStatsOverlay();
    QTest::keyClick(viewer.get(), Qt::Key_S);
    ASSERT_TRUE(TestUtil::waitFor([&] { return overlay->isShown(); }, 5000));
    const QString idleText = Vwr::StatsOverlay::textOf(Activity::Idle);
    if (expected != Activity::Animation) {
        ASSERT_TRUE(TestUtil::waitFor([&] { return overlay->getMarkText() == idleText; }, 10000));
    }

    const QString wanted = Vwr::StatsOverlay::textOf(expected);
    EXPECT_NE(wanted, idleText);
    const bool named = TestUtil::waitFor(
        [&] {
            if (expected == Activity::Layout)
                ++layoutIterations;
            else if (expected == Activity::Request)
                viewer->requestFrame();
            return overlay->getMarkText() == wanted;
        },
        10000);
    EXPECT_TRUE(named) << overlay->getMarkText().toStdString();
    if (expected != Activity::Animation) {
        EXPECT_TRUE(TestUtil::waitFor([&] { return overlay->getMarkText() == idleText; }, 10000));
    }
}

INSTANTIATE_TEST_SUITE_P(Reasons, OverlayActivity,
                         ::testing::Values(ActivityCase{"request", Activity::Request},
                                           ActivityCase{"layout", Activity::Layout},
                                           ActivityCase{"animation", Activity::Animation}),
                         [](const ::testing::TestParamInfo<ActivityCase> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
