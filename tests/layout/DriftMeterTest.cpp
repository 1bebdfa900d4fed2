/*
 * Checks how Layout::DriftMeter turns two successive looks at a set of node positions into one
 * number: a quantile of the nodes' displacements divided by the radius of the graph. The meter
 * keeps the previous look, so the first call to measure() mostly just sets the base and the second
 * gives the figure to compare. The cases start from line(), whose radius of 10 makes the expected
 * shares easy to work out by hand.
 */
#include "layout/DriftMeter.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Positions = std::vector<osg::Vec3f>;

// Ten nodes on a line from -10 to 10 along x: the bounding sphere's radius is 10.
Positions line()
{
    Positions positions;
    // Ten nodes leave nine gaps, hence the division by 9: the last node lands on x = 10 and
    // neighbours are 20 / 9 = 2.22 apart.
    for (int i = 0; i < 10; ++i)
        positions.emplace_back(-10.0f + 20.0f * float(i) / 9.0f, 0.0f, 0.0f);
    return positions;
}

struct DriftCase
{
    const char *name;
    // The second look, made from the first.
    std::function<Positions(Positions)> move;
    // A share of the radius, not a distance: a shift of 1 against the radius 10 gives 0.1.
    float expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// bytes of the struct.
void PrintTo(const DriftCase &c, std::ostream *os)
{
    *os << c.name;
}

struct DriftMeterCase : ::testing::TestWithParam<DriftCase>
{};

TEST_P(DriftMeterCase, ReportsTheQuantileOfTheDisplacementsOverTheRadius)
{
    Layout::DriftMeter meter;
    const Positions first = line();
    EXPECT_TRUE(std::isinf(meter.measure(first))) << "nothing to compare with yet";
    const Positions second = GetParam().move(first);
    EXPECT_NEAR(meter.measure(second), GetParam().expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Looks, DriftMeterCase,
                         ::testing::Values(DriftCase{"still", [](Positions p) { return p; }, 0.0f},
                                           DriftCase{"all shifted by a tenth of the radius",
                                                     [](Positions p) {
                                                         for (osg::Vec3f &v : p)
                                                             v += osg::Vec3f(0.0f, 1.0f, 0.0f);
                                                         return p;
                                                     },
                                                     0.1f},
                                           // One node in ten is above the quantile: a single
                                           // restless node does not count.
                                           DriftCase{"one restless node",
                                                     [](Positions p) {
                                                         // Node 3 moves 2.22, or 0.22 of the radius, while
                                                         // the other nine stay; a mean or a maximum would not
                                                         // give 0 here.
                                                         p[3] = p[4];
                                                         return p;
                                                     },
                                                     0.0f},
                                           // Two nodes swap places, 6.67 apart.
                                           DriftCase{"two restless nodes",
                                                     [](Positions p) {
                                                         std::swap(p[3], p[6]);
                                                         return p;
                                                     },
                                                     20.0f / 3.0f / 10.0f}),
                         [](const ::testing::TestParamInfo<DriftCase> &param) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "one restless node" becomes
                             // "one_restless_node".
                             std::string name = param.param.name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(DriftMeter, TheSameShareAtEverySize)
{
    for (float scale : {0.01f, 1.0f, 1000.0f}) {
        SCOPED_TRACE(scale);
        Layout::DriftMeter meter;
        Positions positions = line();
        for (osg::Vec3f &v : positions)
            v *= scale;
        // Only sets the base; the result, infinity, is of no interest.
        meter.measure(positions);
        for (osg::Vec3f &v : positions)
            v += osg::Vec3f(0.0f, 0.5f * scale, 0.0f);
        // Half a unit at scale 1, against a radius of 10.
        EXPECT_NEAR(meter.measure(positions), 0.05f, 1e-4f);
    }
}

// The first look at eleven nodes has no partner among the ten before it, yet it becomes the new
// base, so repeating it gives 0.
TEST(DriftMeter, ANewNodeCountOrAResetStartsAgain)
{
    Layout::DriftMeter meter;
    Positions positions = line();
    meter.measure(positions);
    positions.emplace_back(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(std::isinf(meter.measure(positions)));
    EXPECT_EQ(meter.measure(positions), 0.0f);
    meter.reset();
    EXPECT_TRUE(std::isinf(meter.measure(positions)));
}

// An empty graph gives 0 even at its first look. A single point has radius 0: unmoved it gives 0
// and not NaN, moved by 1 it gives infinity.
TEST(DriftMeter, EmptyAndPointGraphs)
{
    Layout::DriftMeter meter;
    EXPECT_EQ(meter.measure({}), 0.0f);
    EXPECT_EQ(meter.measure({}), 0.0f);
    Layout::DriftMeter point;
    point.measure({osg::Vec3f(1, 2, 3)});
    EXPECT_EQ(point.measure({osg::Vec3f(1, 2, 3)}), 0.0f);
    EXPECT_TRUE(std::isinf(point.measure({osg::Vec3f(2, 2, 3)})));
}

} // namespace
