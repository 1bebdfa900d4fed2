#pragma once

#include <osg/Matrixd>
#include <osg/Vec3f>
#include <osg/Vec4d>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Vwr {

// A pick's rectangle in normalised device coordinates under a model-view-projection matrix,
// and the test that narrows what an intersector has to look at: whether a flat convex
// polygon (a band, a square) given by its corners in order around it may reach into the
// rectangle. Exact for polygons wholly in front of the eye (no axis of the rectangle or of
// the polygon's sides separates them); a polygon partly behind the eye always may.
// Cheaper tests come first where many polygons are looked at: a ball, the points near a
// segment (a band around the segment between two nodes), and codes of the sides of the
// pyramid the rectangle cuts out of the world (what an intersector over the rectangle looks
// into) that a point lies beyond. They are conservative: they rule a polygon out only when
// nothing of the ball or near the segment lies in the pyramid, so nothing an intersector
// could hit is left out.
class PickRectangle
{
public:
    // Sides of the pyramid the codes tell: the rectangle's four, and more planes through the
    // eye between them, every sixteenth of a turn around the rectangle's centre.
    static constexpr int CodeSides = 16;

    PickRectangle(const osg::Matrixd &modelViewProjection, float xMin, float yMin, float xMax,
                  float yMax)
        : mvp(modelViewProjection)
        , low{xMin, yMin}
        , high{xMax, yMax}
    {
        // With the clip coordinates (x, y, z, w) = (p, 1) * mvp of a point p, and a = x - cx w,
        // b = y - cy w measured from the centre (cx, cy) of the rectangle, a point lies in the
        // pyramid when |a| <= hx w and |b| <= hy w (hx, hy: half the rectangle's width and
        // height). There, for every direction (c, s), c a + s b - (|c| hx + |s| hy) w <= 0: a
        // plane through the eye (a parallel one under an orthographic view), the rectangle's
        // own sides for the four axis directions. Each is kept normalised, giving distances in
        // world units.
        const double cx = (double(xMin) + double(xMax)) * 0.5;
        const double cy = (double(yMin) + double(yMax)) * 0.5;
        const double hx = (double(xMax) - double(xMin)) * 0.5;
        const double hy = (double(yMax) - double(yMin)) * 0.5;
        for (int k = 0; k < CodeSides; ++k) {
            const double angle = 2.0 * 3.14159265358979323846 * k / CodeSides;
            // Exact on the axes, so that the rectangle's sides are its own.
            const double c =
                k % (CodeSides / 4) == 0 ? std::round(std::cos(angle)) : std::cos(angle);
            const double s =
                k % (CodeSides / 4) == 0 ? std::round(std::sin(angle)) : std::sin(angle);
            const double widen = std::abs(c) * hx + std::abs(s) * hy;
            double length = 0.0;
            for (int i = 0; i < 4; ++i) {
                const double a = mvp(i, 0) - cx * mvp(i, 3);
                const double b = mvp(i, 1) - cy * mvp(i, 3);
                plane[k][i] = c * a + s * b - widen * mvp(i, 3);
                if (i < 3)
                    length += plane[k][i] * plane[k][i];
            }
            length = std::sqrt(length);
            if (!(length > 0.0) || !std::isfinite(length)) {
                // A degenerate view: this side rules nothing out.
                plane[k][0] = plane[k][1] = plane[k][2] = 0.0;
                plane[k][3] = -1.0;
                continue;
            }
            for (double &coefficient : plane[k])
                coefficient /= length;
        }
        // The near plane z + w = 0 of the clip coordinates, the last side of an intersector's
        // pyramid and the plane it measures its hits from.
        double length = 0.0;
        for (int i = 0; i < 4; ++i) {
            sight[i] = mvp(i, 2) + mvp(i, 3);
            if (i < 3)
                length += sight[i] * sight[i];
        }
        length = std::sqrt(length);
        if (length > 0.0 && std::isfinite(length))
            for (double &coefficient : sight)
                coefficient /= length;
    }

    // The sides of the pyramid p lies more than reach beyond, one bit each: when the ends of a
    // segment share a bit, no point within reach of the segment lies in the pyramid.
    std::uint16_t outsideCode(const osg::Vec3f &p, double reach) const
    {
        const osg::Vec3d point(p);
        const double beyond = reach + slack(point, reach);
        std::uint16_t code = 0;
        for (int k = 0; k < CodeSides; ++k)
            if (distance(plane[k], point) > beyond)
                code |= std::uint16_t(1u << k);
        return code;
    }

    // Whether some point of the ball around centre may lie in the pyramid.
    bool ballMayReach(const osg::Vec3d &centre, double radius) const
    {
        const double reach = radius + slack(centre, radius);
        for (int k = 0; k < CodeSides; k += CodeSides / 4)
            if (distance(plane[k], centre) > reach)
                return false;
        return true;
    }

    // Whether some point within radius of the segment from p to q may lie in the pyramid. If
    // so, and nearest and farthest are given, they bound the depth (see depth) of every such
    // point.
    bool segmentMayReach(const osg::Vec3f &p, const osg::Vec3f &q, double radius,
                         double *nearest = nullptr, double *farthest = nullptr) const
    {
        const osg::Vec3d a(p);
        const osg::Vec3d b(q);
        const double reach = radius + slack(a, radius) + slack(b, 0.0);
        // The segment's points a + t (b - a) within reach of every side, as an interval of t.
        double from = 0.0;
        double to = 1.0;
        for (const auto &side : plane) {
            const double atA = distance(side, a) - reach;
            const double atB = distance(side, b) - reach;
            if (atA > 0.0 && atB > 0.0)
                return false;
            if (atA > 0.0)
                from = std::max(from, atA / (atA - atB));
            else if (atB > 0.0)
                to = std::min(to, atA / (atA - atB));
        }
        constexpr double Rounding = 1e-9;
        if (from > to + Rounding)
            return false;
        if (nearest && farthest) {
            const double depthA = distance(sight, a);
            const double depthB = distance(sight, b);
            const double atFrom = depthA + std::max(0.0, from - Rounding) * (depthB - depthA);
            const double atTo = depthA + std::min(1.0, to + Rounding) * (depthB - depthA);
            *nearest = std::min(atFrom, atTo) - reach;
            *farthest = std::max(atFrom, atTo) + reach;
        }
        return true;
    }

    // How far p lies beyond the near plane along the line of sight, in world units: what an
    // intersector over the rectangle orders its hits by (its points' mean), and so for a
    // polygon it hits, a value between the least and the greatest of its corners'.
    double depth(const osg::Vec3d &p) const { return distance(sight, p); }

    // corners: count points in order around the polygon (a point repeated is harmless).
    bool mayReach(const osg::Vec3f *corners, unsigned int count) const
    {
        constexpr unsigned int MaxCorners = 8;
        double x[MaxCorners];
        double y[MaxCorners];
        count = std::min(count, MaxCorners);
        double lowX = std::numeric_limits<double>::infinity();
        double lowY = lowX;
        double highX = -lowX;
        double highY = -lowX;
        for (unsigned int i = 0; i < count; ++i) {
            const osg::Vec4d p = osg::Vec4d(osg::Vec3d(corners[i]), 1.0) * mvp;
            if (p.w() <= 0.0)
                return true;
            x[i] = p.x() / p.w();
            y[i] = p.y() / p.w();
            lowX = std::min(lowX, x[i]);
            highX = std::max(highX, x[i]);
            lowY = std::min(lowY, y[i]);
            highY = std::max(highY, y[i]);
        }
        if (highX < low[0] || lowX > high[0] || highY < low[1] || lowY > high[1])
            return false;
        // A long band seen across the view has a box that holds most of the screen: its own
        // sides tell whether it passes the rectangle by.
        for (unsigned int i = 0; i < count; ++i) {
            const unsigned int j = (i + 1) % count;
            const double nx = y[i] - y[j];
            const double ny = x[j] - x[i];
            double polygonLow = std::numeric_limits<double>::infinity();
            double polygonHigh = -polygonLow;
            for (unsigned int k = 0; k < count; ++k) {
                const double d = nx * x[k] + ny * y[k];
                polygonLow = std::min(polygonLow, d);
                polygonHigh = std::max(polygonHigh, d);
            }
            double rectangleLow = std::numeric_limits<double>::infinity();
            double rectangleHigh = -rectangleLow;
            for (const double cx : {low[0], high[0]})
                for (const double cy : {low[1], high[1]}) {
                    const double d = nx * cx + ny * cy;
                    rectangleLow = std::min(rectangleLow, d);
                    rectangleHigh = std::max(rectangleHigh, d);
                }
            if (rectangleHigh < polygonLow || rectangleLow > polygonHigh)
                return false;
        }
        return true;
    }

private:
    static double distance(const double (&side)[4], const osg::Vec3d &p)
    {
        return side[0] * p.x() + side[1] * p.y() + side[2] * p.z() + side[3];
    }
    // Room for the rounding of corners stored as floats (about 6e-8 of their size), a
    // hundredfold.
    static double slack(const osg::Vec3d &p, double radius)
    {
        const double size = std::max({std::abs(p.x()), std::abs(p.y()), std::abs(p.z())}) + radius;
        return 1e-5 * size + 1e-9;
    }

    osg::Matrixd mvp;
    double plane[CodeSides][4];
    double sight[4];
    double low[2];
    double high[2];
};

} // namespace Vwr
