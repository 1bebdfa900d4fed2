#pragma once

#include <sched.h>

namespace App {

// The CPUs the calling thread may run on, taken when made and given back by restore().
// Libraries that pin or widen the GUI thread's mask (a viewer being realised, say) would
// otherwise pass their choice on to every thread started after them, past taskset and
// container limits.
class ThreadAffinity
{
public:
    ThreadAffinity();

    // Gives the calling thread the mask taken at construction; false when it could not be
    // read or set.
    bool restore() const;

private:
    cpu_set_t mask;
    bool valid = false;
};

} // namespace App
