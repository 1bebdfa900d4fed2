/*
 * Drives the indicator through its states and checks both what it says and what it does to the
 * tool tip of a button it doesn't own. The indicator reads the state through a callback over a
 * local variable, so a case changes that variable and calls refresh() before looking. Starting
 * from running and going back to it checks that a replaced tip is put back.
 */
#include "qosg/LayoutStateIndicator.h"

#include <QPushButton>

#include <gtest/gtest.h>
#include <ostream>

namespace {

using State = QOSG::LayoutStateIndicator::State;

struct StateCase
{
    const char *name;
    State state;
    const char *text;
    bool ownToolTip;
};

void PrintTo(const StateCase &c, std::ostream *os)
{
    *os << c.name;
}

struct LayoutStateIndicatorTest : ::testing::TestWithParam<StateCase>
{};

TEST_P(LayoutStateIndicatorTest, ShowsTheStateInTextAndButtonToolTip)
{
    QWidget window;
    auto *button = new QPushButton(&window);
    button->setToolTip(QStringLiteral("&Play"));
    State current = State::Running;
    // The callback holds current by reference, so current must stay in scope for as long as
    // refresh() can be called.
    auto *indicator = new QOSG::LayoutStateIndicator([&] { return current; }, button, &window);
    current = GetParam().state;
    indicator->refresh();
    EXPECT_EQ(indicator->getState(), GetParam().state);
    EXPECT_EQ(indicator->text(), QString::fromLatin1(GetParam().text));
    if (GetParam().ownToolTip)
        EXPECT_NE(button->toolTip(), QStringLiteral("&Play"));
    else
        EXPECT_EQ(button->toolTip(), QStringLiteral("&Play"));
    // Back to running: the button's own tip returns.
    current = State::Running;
    indicator->refresh();
    EXPECT_EQ(button->toolTip(), QStringLiteral("&Play"));
    EXPECT_EQ(indicator->text(), QStringLiteral("Layout: running"));
}

INSTANTIATE_TEST_SUITE_P(
    States, LayoutStateIndicatorTest,
    ::testing::Values(StateCase{"running", State::Running, "Layout: running", false},
                      StateCase{"settled", State::Settled, "Layout: settled", true},
                      StateCase{"paused", State::Paused, "Layout: paused", false},
                      StateCase{"none", State::None, "", false}));

} // namespace
