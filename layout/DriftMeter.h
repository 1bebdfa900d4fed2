#pragma once

#include <osg/Vec3f>

#include <vector>

namespace Layout {

// Tells how far a layout's picture has changed between two looks, in a measure that holds at
// every graph size: a high quantile of the nodes' net displacements since the previous look,
// divided by the radius of the nodes' bounding box (half its diagonal). Jitter that cancels out
// between the looks does not count, nor do a few restless nodes. Owned and used by one thread.
class DriftMeter
{
public:
    // The quantile of the displacements that is reported (0.9: nine nodes in ten moved less).
    explicit DriftMeter(float quantile = 0.9f);

    // Compares positions with those of the previous call and keeps them for the next one.
    // Returns the relative drift; infinity on the first call, after reset() and when the
    // number of positions changed; 0 for an empty list or a graph of no extent that stood
    // still.
    float measure(const std::vector<osg::Vec3f> &positions);
    // The next measure() starts a new comparison.
    void reset() { previous.clear(); }

private:
    float quantile;
    std::vector<osg::Vec3f> previous;
    // Kept between calls, so a look allocates nothing once the sizes are known.
    std::vector<float> distances;
};

} // namespace Layout
