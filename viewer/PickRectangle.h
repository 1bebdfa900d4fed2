#pragma once

#include <osg/Matrixd>
#include <osg/Vec3f>
#include <osg/Vec4d>

#include <algorithm>
#include <limits>

namespace Vwr {

// A pick's rectangle in normalised device coordinates under a model-view-projection matrix,
// and the test that narrows what an intersector has to look at: whether a flat convex
// polygon (a band, a square) given by its corners in order around it may reach into the
// rectangle. Exact for polygons wholly in front of the eye (no axis of the rectangle or of
// the polygon's sides separates them); a polygon partly behind the eye always may.
class PickRectangle
{
public:
    PickRectangle(const osg::Matrixd &modelViewProjection, float xMin, float yMin, float xMax,
                  float yMax)
        : mvp(modelViewProjection)
        , low{xMin, yMin}
        , high{xMax, yMax}
    {}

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
    osg::Matrixd mvp;
    double low[2];
    double high[2];
};

} // namespace Vwr
