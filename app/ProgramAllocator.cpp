// Compiled into the programs that run on mimalloc (cmake/Allocator.cmake) and nowhere else:
// the reference below keeps the library linked, so that its malloc and free come before
// glibc's for the whole process.
#include <mimalloc.h>

namespace App {

int programAllocatorVersion()
{
    return mi_version();
}

} // namespace App
