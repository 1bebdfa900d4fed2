#pragma once

#include <cstddef>

namespace osgUtil {
class RenderBin;
} // namespace osgUtil

namespace Vwr {

// The draw calls a cull left for drawing: the render leaves of a render stage (or bin) and
// of every bin below it, sorted or not yet sorted.
class DrawCallCount
{
public:
    static std::size_t of(const osgUtil::RenderBin *bin);
};

} // namespace Vwr
