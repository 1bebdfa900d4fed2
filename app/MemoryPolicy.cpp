#include "app/MemoryPolicy.h"

#include <QDebug>

#include <osg/DisplaySettings>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace App {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

} // namespace

bool MemoryPolicy::tunesHeap()
{
#if defined(__GLIBC__)
    return !sanitized;
#else
    return false;
#endif
}

void MemoryPolicy::apply()
{
#if defined(__GLIBC__)
    // 64 MB is as large as one of glibc's per-thread heaps gets, so each new heap is made
    // usable in one step; the measured build phase of a 100,000-node graph lost about a
    // quarter of its time, with the same resident size.
    if (tunesHeap() && mallopt(M_TOP_PAD, int(heapGrowthStep)) != 1)
        qDebug() << "[App::MemoryPolicy::apply] The allocator refused a heap growth step of"
                 << heapGrowthStep << "bytes";
#endif
    osg::DisplaySettings::instance()->setMaxNumberOfGraphicsContexts(1);
}

} // namespace App
