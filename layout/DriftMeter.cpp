/*
 * Each call ranks the straight-line moves since the stored positions, picks one and scales it by
 * the current extent.
 */
#include "layout/DriftMeter.h"

#include <osg/BoundingBox>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Layout {

DriftMeter::DriftMeter(float wantedQuantile)
    : quantile(std::clamp(wantedQuantile, 0.0f, 1.0f))
{}

float DriftMeter::measure(const std::vector<osg::Vec3f> &positions)
{
    const float unknown = std::numeric_limits<float>::infinity();
    if (previous.size() != positions.size() || previous.empty()) {
        previous = positions;
        return positions.empty() ? 0.0f : unknown;
    }
    osg::BoundingBox box;
    distances.resize(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        box.expandBy(positions[i]);
        distances[i] = (positions[i] - previous[i]).length();
    }
    // Stored before the early returns below, so even a look that yields infinity becomes the next
    // baseline.
    previous = positions;
    // Rounds to the nearest rank: 11 nodes at 0.9 give 9.5, cut to index 9, the second largest.
    const std::size_t rank =
        std::min(distances.size() - 1, std::size_t(quantile * float(distances.size() - 1) + 0.5f));
    std::nth_element(distances.begin(), distances.begin() + std::ptrdiff_t(rank), distances.end());
    const float drift = distances[rank];
    if (!std::isfinite(drift))
        return unknown;
    const float radius = box.radius();
    // Negated so that a NaN radius lands here too, as does a single node.
    if (!(radius > 0.0f))
        return drift > 0.0f ? unknown : 0.0f;
    return drift / radius;
}

} // namespace Layout
