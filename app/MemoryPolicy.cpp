#include "app/MemoryPolicy.h"

#include <QDebug>

#include <osg/DisplaySettings>

#include <dlfcn.h>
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

QString MemoryPolicy::allocatorName()
{
    if (sanitized)
        return QStringLiteral("sanitizer");
    // Present only when the program was linked with it, and then it serves every malloc.
    if (dlsym(RTLD_DEFAULT, "mi_version"))
        return QStringLiteral("mimalloc");
    return QStringLiteral("glibc");
}

void MemoryPolicy::apply()
{
#if defined(__GLIBC__)
    // 64 MB is as large as one of glibc's per-thread heaps gets, so each new heap is made
    // usable in one step; the measured build phase of a 100,000-node graph lost about a
    // quarter of its time, with the same resident size.
    if (allocatorName() == QLatin1String("glibc") && mallopt(M_TOP_PAD, int(heapGrowthStep)) != 1) {
        qDebug() << "[App::MemoryPolicy::apply] The allocator refused a heap growth step of"
                 << heapGrowthStep << "bytes";
    }
#endif
    osg::DisplaySettings::instance()->setMaxNumberOfGraphicsContexts(1);
}

} // namespace App
