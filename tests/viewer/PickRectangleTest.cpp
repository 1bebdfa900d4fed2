#include "viewer/PickRectangle.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

// Polygons against the pick rectangle [-0.1, 0.1] x [-0.1, 0.1]; under the orthographic view
// below, x and y are normalised device coordinates already.
struct ReachCase
{
    const char *name;
    std::vector<osg::Vec3f> corners;
    bool reaches;
};

void PrintTo(const ReachCase &c, std::ostream *os)
{
    *os << c.name;
}

class PickRectangleTest : public testing::TestWithParam<ReachCase>
{};

TEST_P(PickRectangleTest, TellsWhetherThePolygonMayReachTheRectangle)
{
    const osg::Matrixd mvp = osg::Matrixd::ortho(-1, 1, -1, 1, -10, 10);
    const Vwr::PickRectangle rectangle(mvp, -0.1f, -0.1f, 0.1f, 0.1f);
    const ReachCase &c = GetParam();
    EXPECT_EQ(rectangle.mayReach(c.corners.data(), unsigned(c.corners.size())), c.reaches);
}

// A thin band from (x0, y0) to (x1, y1), half a width w across.
std::vector<osg::Vec3f> band(float x0, float y0, float x1, float y1, float w)
{
    osg::Vec3f across(y0 - y1, x1 - x0, 0);
    across.normalize();
    across *= w;
    const osg::Vec3f a(x0, y0, 0);
    const osg::Vec3f b(x1, y1, 0);
    return {a - across, b - across, b + across, a + across};
}

const ReachCase reachCases[] = {
    {"SquareInside",
     {{-0.05f, -0.05f, 0}, {0.05f, -0.05f, 0}, {0.05f, 0.05f, 0}, {-0.05f, 0.05f, 0}},
     true},
    {"SquareFarRight",
     {{0.5f, -0.05f, 0}, {0.6f, -0.05f, 0}, {0.6f, 0.05f, 0}, {0.5f, 0.05f, 0}},
     false},
    {"SquareAroundTheRectangle",
     {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}},
     true},
    {"CornerOverlaps",
     {{0.05f, 0.05f, 0}, {0.3f, 0.05f, 0}, {0.3f, 0.3f, 0}, {0.05f, 0.3f, 0}},
     true},
    // Its box holds the rectangle, the band itself passes it by.
    {"DiagonalBandBeside", band(-0.9f, -0.5f, 0.5f, 0.9f, 0.01f), false},
    {"DiagonalBandThrough", band(-0.9f, -0.9f, 0.9f, 0.9f, 0.01f), true},
    {"BandEndingShortOfIt", band(-0.9f, 0.0f, -0.2f, 0.0f, 0.01f), false},
    // An outline as four lines: each corner twice.
    {"OutlineInside",
     {{-0.05f, -0.05f, 0},
      {0.05f, -0.05f, 0},
      {0.05f, -0.05f, 0},
      {0.05f, 0.05f, 0},
      {0.05f, 0.05f, 0},
      {-0.05f, 0.05f, 0},
      {-0.05f, 0.05f, 0},
      {-0.05f, -0.05f, 0}},
     true},
    {"OutlineOutside",
     {{0.5f, 0.5f, 0},
      {0.6f, 0.5f, 0},
      {0.6f, 0.5f, 0},
      {0.6f, 0.6f, 0},
      {0.6f, 0.6f, 0},
      {0.5f, 0.6f, 0},
      {0.5f, 0.6f, 0},
      {0.5f, 0.5f, 0}},
     false},
};

INSTANTIATE_TEST_SUITE_P(Polygons, PickRectangleTest, testing::ValuesIn(reachCases),
                         [](const testing::TestParamInfo<ReachCase> &param) {
                             return std::string(param.param.name);
                         });

// Under a perspective, a polygon with a corner behind the eye is always kept: its projection
// says nothing about where it is seen.
TEST(PickRectangle, PolygonPartlyBehindTheEyeAlwaysMayReach)
{
    const osg::Matrixd mvp =
        osg::Matrixd::lookAt(osg::Vec3d(0, 0, 10), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0))
        * osg::Matrixd::perspective(60.0, 1.0, 1.0, 100.0);
    const Vwr::PickRectangle rectangle(mvp, -0.01f, -0.01f, 0.01f, 0.01f);
    const osg::Vec3f behind[] = {{50, 50, -5}, {60, 50, -5}, {60, 50, 20}, {50, 50, 20}};
    EXPECT_TRUE(rectangle.mayReach(behind, 4));
    const osg::Vec3f aside[] = {{50, 50, -5}, {60, 50, -5}, {60, 60, -5}, {50, 60, -5}};
    EXPECT_FALSE(rectangle.mayReach(aside, 4));
}

} // namespace
