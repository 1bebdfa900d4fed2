/*
 * Sends Qt key, mouse, wheel and resize events to an exposed widget and checks the osgGA events
 * that arrive in the queue of its graphics window. The fixture shows the widget and drains the
 * queue first, so a test sees what its own input queued. Reading the queue empties it, so a test
 * takes its events once and keeps the list, or collects them over several reads as the resize test
 * does.
 */
#include "qosg/AdapterWidget.h"

#include "tests/common/TestUtil.h"

#include <QTest>
#include <QWheelEvent>

#include <osgGA/EventQueue>

#include <gtest/gtest.h>

namespace {

using GUI = osgGA::GUIEventAdapter;

// Takes the events the widget queued so far, as GUI event adapters.
std::vector<osg::ref_ptr<GUI>> takeEvents(QOSG::AdapterWidget &widget)
{
    // The whole queue is moved out, so a second call returns just what arrived in between. Events
    // that are not GUI event adapters are dropped; the references in the result keep the others
    // alive once this local list is gone.
    osgGA::EventQueue::Events events;
    widget.getGraphicsWindow()->getEventQueue()->takeEvents(events);
    std::vector<osg::ref_ptr<GUI>> result;
    for (const osg::ref_ptr<osgGA::Event> &event : events) {
        if (GUI *gui = event->asGUIEventAdapter())
            result.emplace_back(gui);
    }
    return result;
}

class AdapterWidgetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        widget.resize(320, 240);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        // Showing the widget can queue events of its own, such as a resize, which would upset the
        // tests that expect an exact number.
        takeEvents(widget);
    }

    QOSG::AdapterWidget widget;
};

struct KeyCase
{
    // Ends up in the test's name through keyCaseName, so it must be unique in the table and hold
    // just letters, digits and underscores.
    const char *name;
    int qtKey;
    const char *text;
    // For a printing key this is the character's own code, 97 for "a"; a key with neither a
    // translation nor a text is expected to give 0, as the F5 row shows.
    int osgKey;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string keyCaseName(const testing::TestParamInfo<KeyCase> &param)
{
    return param.param.name;
}

class AdapterKeyTest : public AdapterWidgetTest, public testing::WithParamInterface<KeyCase>
{};

TEST_P(AdapterKeyTest, KeyPressAndReleaseCarryTheTranslatedCode)
{
    const KeyCase &c = GetParam();
    QKeyEvent press(QEvent::KeyPress, c.qtKey, Qt::NoModifier, QString::fromLatin1(c.text));
    QKeyEvent release(QEvent::KeyRelease, c.qtKey, Qt::NoModifier, QString::fromLatin1(c.text));
    // sendEvent delivers at once, without the event loop, so both events are queued by the time
    // takeEvents runs.
    QCoreApplication::sendEvent(&widget, &press);
    QCoreApplication::sendEvent(&widget, &release);
    const auto events = takeEvents(widget);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->getEventType(), GUI::KEYDOWN);
    EXPECT_EQ(events[0]->getKey(), c.osgKey);
    EXPECT_EQ(events[1]->getEventType(), GUI::KEYUP);
    EXPECT_EQ(events[1]->getKey(), c.osgKey);
}

INSTANTIATE_TEST_SUITE_P(Keys, AdapterKeyTest,
                         testing::Values(KeyCase{"Left", Qt::Key_Left, "", 0xFF51},
                                         KeyCase{"Up", Qt::Key_Up, "", 0xFF52},
                                         KeyCase{"Right", Qt::Key_Right, "", 0xFF53},
                                         KeyCase{"Down", Qt::Key_Down, "", 0xFF54},
                                         KeyCase{"PageUp", Qt::Key_PageUp, "", 0xFF55},
                                         KeyCase{"PageDown", Qt::Key_PageDown, "", 0xFF56},
                                         KeyCase{"Shift", Qt::Key_Shift, "", 0xFFE1},
                                         KeyCase{"Control", Qt::Key_Control, "", 0xFFE3},
                                         KeyCase{"Alt", Qt::Key_Alt, "", 0xFFE9},
                                         KeyCase{"a", Qt::Key_A, "a", 97},
                                         KeyCase{"tilde", Qt::Key_AsciiTilde, "~", 126},
                                         KeyCase{"emptyText", Qt::Key_F5, "", 0}),
                         keyCaseName);

TEST_F(AdapterWidgetTest, RightPressBecomesButtonThreeAtTheSamePixel)
{
    QTest::mousePress(&widget, Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
    const auto events = takeEvents(widget);
    // At least two, not exactly two: other events may lie in between, but the press has to come
    // first and the release last.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0]->getEventType(), GUI::PUSH);
    // OSG takes button number 3 and reports it as the right-button mask.
    EXPECT_EQ(events[0]->getButton(), GUI::RIGHT_MOUSE_BUTTON);
    // Qt gives logical pixels and the queue gets device pixels: at a ratio of 2, (10, 20) must
    // arrive as (20, 40). Y is not flipped; it counts from the top as in Qt.
    EXPECT_FLOAT_EQ(events[0]->getX(), 10.0f * static_cast<float>(widget.devicePixelRatioF()));
    EXPECT_FLOAT_EQ(events[0]->getY(), 20.0f * static_cast<float>(widget.devicePixelRatioF()));
    EXPECT_EQ(events.back()->getEventType(), GUI::RELEASE);
}

TEST_F(AdapterWidgetTest, ButtonTable)
{
    EXPECT_EQ(QOSG::AdapterWidget::translateButton(Qt::LeftButton), 1);
    EXPECT_EQ(QOSG::AdapterWidget::translateButton(Qt::MiddleButton), 2);
    EXPECT_EQ(QOSG::AdapterWidget::translateButton(Qt::RightButton), 3);
    // Buttons without a number of their own map to 0.
    EXPECT_EQ(QOSG::AdapterWidget::translateButton(Qt::NoButton), 0);
    EXPECT_EQ(QOSG::AdapterWidget::translateButton(Qt::BackButton), 0);
}

TEST_F(AdapterWidgetTest, DoubleClickAndMotion)
{
    QTest::mouseDClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QTest::mouseMove(&widget, QPoint(30, 40));
    bool sawDouble = false;
    bool sawMove = false;
    // Looks for the two kinds of event anywhere in the queue, because the simulated input may
    // queue others around them.
    for (const auto &event : takeEvents(widget)) {
        if (event->getEventType() == GUI::DOUBLECLICK
            && event->getButton() == GUI::LEFT_MOUSE_BUTTON)
            sawDouble = true;
        // OSG reports motion as DRAG while a button is held and as MOVE otherwise; either will do
        // here.
        if ((event->getEventType() == GUI::MOVE || event->getEventType() == GUI::DRAG))
            sawMove = true;
    }
    EXPECT_TRUE(sawDouble);
    EXPECT_TRUE(sawMove);
}

// The delta goes in as the vertical angle delta, where 120 is one notch of an ordinary wheel; the
// pixel delta stays empty.
void sendWheel(QWidget &widget, int delta)
{
    QWheelEvent wheel(QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &wheel);
}

TEST_F(AdapterWidgetTest, WheelForwardScrollsUpAndDeltaZeroScrollsDown)
{
    sendWheel(widget, 120);
    // Zero is the edge case: it falls on the same side as the negative delta, so up needs a delta
    // above zero.
    sendWheel(widget, 0);
    sendWheel(widget, -120);
    const auto events = takeEvents(widget);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->getEventType(), GUI::SCROLL);
    EXPECT_EQ(events[0]->getScrollingMotion(), GUI::SCROLL_UP);
    EXPECT_EQ(events[1]->getScrollingMotion(), GUI::SCROLL_DOWN);
    EXPECT_EQ(events[2]->getScrollingMotion(), GUI::SCROLL_DOWN);
}

TEST_F(AdapterWidgetTest, ResizeQueuesTheNewRectangleAndResizesTheGraphicsWindow)
{
    widget.resize(800, 600);
    // The event and the traits are both in device pixels: at a ratio of 2, 800 x 600 becomes 1600
    // x 1200.
    const int dpr = qRound(widget.devicePixelRatioF());
    osg::ref_ptr<GUI> resize;
    // The resize may arrive late, so the queue is polled. As each poll empties it, the event is
    // kept outside the lambda, and the last RESIZE found is the one checked.
    ASSERT_TRUE(TestUtil::waitFor([&] {
        for (const auto &event : takeEvents(widget)) {
            if (event->getEventType() == GUI::RESIZE)
                resize = event;
        }
        return resize.valid();
    }));
    EXPECT_EQ(resize->getWindowX(), 0);
    EXPECT_EQ(resize->getWindowY(), 0);
    EXPECT_EQ(resize->getWindowWidth(), 800 * dpr);
    EXPECT_EQ(resize->getWindowHeight(), 600 * dpr);
    const osg::GraphicsContext::Traits *traits = widget.getGraphicsWindow()->getTraits();
    EXPECT_EQ(traits->x, 0);
    EXPECT_EQ(traits->y, 0);
    EXPECT_EQ(traits->width, 800 * dpr);
    EXPECT_EQ(traits->height, 600 * dpr);
}

} // namespace
