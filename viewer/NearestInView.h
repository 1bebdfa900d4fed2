#pragma once

#include <osg/Matrixd>
#include <osg/Vec3d>
#include <osg/Vec3f>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Vwr {

// The label budgets' choice: the elements nearest the camera among those in view, the
// selected ones before any distance, kept in a heap of at most a given size.
class NearestInView
{
public:
    // Ranks before every distance.
    static constexpr float selectedRank = -1.0f;

    // The squared distance of p from the eye in rank, false when p is behind the eye or
    // outside the frustum's sides (with a margin, for labels at the border). m is view times
    // projection.
    static bool rankOf(const osg::Matrixd &m, const osg::Vec3d &eye, const osg::Vec3f &p,
                       float *rank)
    {
        // Clip coordinates.
        const double w = p.x() * m(0, 3) + p.y() * m(1, 3) + p.z() * m(2, 3) + m(3, 3);
        if (w <= 0.0)
            return false;
        const double reach = 1.1 * w;
        const double x = p.x() * m(0, 0) + p.y() * m(1, 0) + p.z() * m(2, 0) + m(3, 0);
        const double y = p.x() * m(0, 1) + p.y() * m(1, 1) + p.z() * m(2, 1) + m(3, 1);
        if (x < -reach || x > reach || y < -reach || y > reach)
            return false;
        *rank = float((osg::Vec3d(p) - eye).length2());
        return true;
    }

    // Offers element at rank to the heap of at most limit candidates with the lowest ranks
    // (the worst kept on top).
    template <typename T>
    static void offer(std::vector<std::pair<float, T *>> &candidates, std::size_t limit, float rank,
                      T *element)
    {
        const auto byRank = [](const std::pair<float, T *> &a, const std::pair<float, T *> &b) {
            return a.first < b.first;
        };
        if (candidates.size() < limit) {
            candidates.emplace_back(rank, element);
            std::push_heap(candidates.begin(), candidates.end(), byRank);
        } else if (rank < candidates.front().first) {
            std::pop_heap(candidates.begin(), candidates.end(), byRank);
            candidates.back() = {rank, element};
            std::push_heap(candidates.begin(), candidates.end(), byRank);
        }
    }
};

} // namespace Vwr
