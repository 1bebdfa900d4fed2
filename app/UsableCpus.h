#pragma once

namespace App {

// The number of CPUs this process may run on (its affinity mask, so taskset and container
// limits count), at least 1. Falls back to the machine's core count when the mask cannot be
// read. Cheap enough to call whenever a thread count is chosen.
unsigned usableCpuCount();

} // namespace App
