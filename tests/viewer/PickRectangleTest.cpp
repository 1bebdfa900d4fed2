#include "viewer/PickRectangle.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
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

// The cheap tests that come before the corners never rule out what the corners' own test
// keeps: random bands and squares about a perspective and an orthographic view, against a
// click's tiny rectangle and a larger one. Where a band's point lies in the rectangle, its
// depth lies within the bounds the segment's test gives.
struct ViewCase
{
    const char *name;
    osg::Matrixd mvp;
    float halfSize;
};

void PrintTo(const ViewCase &c, std::ostream *os)
{
    *os << c.name;
}

bool inFront(const osg::Matrixd &mvp, const osg::Vec3f *corners, int count)
{
    for (int i = 0; i < count; ++i)
        if ((osg::Vec4d(osg::Vec3d(corners[i]), 1.0) * mvp).w() <= 0.0)
            return false;
    return true;
}

class PickRectanglePrefilterTest : public testing::TestWithParam<ViewCase>
{};

TEST_P(PickRectanglePrefilterTest, NeverRulesOutWhatTheCornersMayReach)
{
    const ViewCase &view = GetParam();
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> coord(-12.0f, 12.0f);
    std::uniform_real_distribution<float> centre(-0.6f, 0.6f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int bandsKept = 0;
    int bandsRuledOut = 0;
    int squaresKept = 0;
    int depthsSeen = 0;
    for (int r = 0; r < 40; ++r) {
        const float cx = centre(rng);
        const float cy = centre(rng);
        const float e = view.halfSize;
        const Vwr::PickRectangle rectangle(view.mvp, cx - e, cy - e, cx + e, cy + e);
        for (int i = 0; i < 400; ++i) {
            const osg::Vec3f s(coord(rng), coord(rng), coord(rng));
            const osg::Vec3f d(coord(rng), coord(rng), coord(rng));
            osg::Vec3f side = (s - d) ^ osg::Vec3f(coord(rng), coord(rng), coord(rng));
            side.normalize();
            const float width = 0.2f + 2.0f * unit(rng);
            side *= width;
            const osg::Vec3f corners[4] = {s + side, s - side, d - side, d + side};
            // The corners' test keeps whatever lies partly behind the eye, where the cheap
            // tests know better: only what lies wholly in front is compared.
            const bool reaches = rectangle.mayReach(corners, 4) && inFront(view.mvp, corners, 4);
            const bool codesPass =
                (rectangle.outsideCode(s, width) & rectangle.outsideCode(d, width)) == 0;
            double nearest = 0.0;
            double farthest = 0.0;
            const bool segmentPasses = rectangle.segmentMayReach(s, d, width, &nearest, &farthest);
            if (reaches) {
                EXPECT_TRUE(codesPass) << r << " " << i;
                EXPECT_TRUE(segmentPasses) << r << " " << i;
                ++bandsKept;
            } else if (!codesPass || !segmentPasses) {
                ++bandsRuledOut;
            }
            // Points of the band: where one lies in the rectangle, its depth is bounded.
            for (int k = 0; k < 200 && segmentPasses; ++k) {
                const float t = unit(rng);
                const float u = 2.0f * unit(rng) - 1.0f;
                const osg::Vec3d point = osg::Vec3d(s + (d - s) * t + side * u);
                const osg::Vec4d clip = osg::Vec4d(point, 1.0) * view.mvp;
                if (clip.w() <= 0.0 || std::abs(clip.x() / clip.w() - cx) > e
                    || std::abs(clip.y() / clip.w() - cy) > e)
                    continue;
                EXPECT_GE(rectangle.depth(point), nearest - 1e-9);
                EXPECT_LE(rectangle.depth(point), farthest + 1e-9);
                ++depthsSeen;
            }
            const float half = 0.1f + unit(rng);
            const osg::Vec3f square[4] = {
                s + osg::Vec3f(-half, -half, 0), s + osg::Vec3f(half, -half, 0),
                s + osg::Vec3f(half, half, 0), s + osg::Vec3f(-half, half, 0)};
            if (rectangle.mayReach(square, 4) && inFront(view.mvp, square, 4)) {
                EXPECT_TRUE(rectangle.ballMayReach(osg::Vec3d(s), half * std::sqrt(2.0)));
                ++squaresKept;
            }
        }
    }
    // The cases reached both sides of every test.
    EXPECT_GT(bandsKept, 20);
    EXPECT_GT(bandsRuledOut, 1000);
    EXPECT_GT(squaresKept, 5);
    // Random points seldom land in a click's rectangle.
    if (view.halfSize >= 0.01f) {
        EXPECT_GT(depthsSeen, 10);
    }
}

const ViewCase viewCases[] = {
    {"PerspectiveClick",
     osg::Matrixd::lookAt(osg::Vec3d(3, 4, 40), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0))
         * osg::Matrixd::perspective(50.0, 1.3, 0.5, 200.0),
     0.00005f},
    {"PerspectiveBox",
     osg::Matrixd::lookAt(osg::Vec3d(3, 4, 40), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0))
         * osg::Matrixd::perspective(50.0, 1.3, 0.5, 200.0),
     0.05f},
    // Close up: many bands pass beside or behind the eye.
    {"PerspectiveInside",
     osg::Matrixd::lookAt(osg::Vec3d(1, -2, 6), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1))
         * osg::Matrixd::perspective(70.0, 1.0, 0.1, 100.0),
     0.01f},
    {"Orthographic",
     osg::Matrixd::lookAt(osg::Vec3d(0, 0, 30), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0))
         * osg::Matrixd::ortho(-15, 15, -15, 15, 1, 100),
     0.02f},
};

INSTANTIATE_TEST_SUITE_P(Views, PickRectanglePrefilterTest, testing::ValuesIn(viewCases),
                         [](const testing::TestParamInfo<ViewCase> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
