/*
 * Reads the calling thread's CPU mask and sets it again on request.
 */
#include "app/ThreadAffinity.h"

#include <QDebug>

namespace App {

ThreadAffinity::ThreadAffinity()
{
    CPU_ZERO(&mask);
    // Pid 0 means the calling thread, so restore() belongs on the thread that constructed this.
    valid = sched_getaffinity(0, sizeof(mask), &mask) == 0;
    if (!valid)
        qDebug() << "[App::ThreadAffinity::ThreadAffinity] the thread's CPU mask cannot be read";
}

bool ThreadAffinity::restore() const
{
    if (!valid)
        return false;
    if (sched_setaffinity(0, sizeof(mask), &mask) != 0) {
        qDebug() << "[App::ThreadAffinity::restore] the thread's CPU mask cannot be set";
        return false;
    }
    return true;
}

} // namespace App
