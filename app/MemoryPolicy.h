#pragma once

#include <QString>

namespace App {

// How the program asks for memory, set once at start-up before the first graph is built.
//
// The allocator: the viewer and the load benchmark are linked with mimalloc where it is
// installed (cmake/Allocator.cmake), which takes malloc over for the whole process. Without
// it, glibc's allocator grows each thread's heap in small steps, every step a call into the
// kernel under the address-space lock that the other building threads wait for; the policy
// then makes each step large (the pages are still only used when touched). Under a sanitizer
// the sanitizer's own allocator stays in charge and the heap is left alone.
//
// The scene graph: every drawable keeps one slot per possible graphics context for its GL
// objects, 32 by default, which cost about 350 bytes per node square; the program draws
// into one context, and the slots grow by themselves when another one turns up.
class MemoryPolicy
{
public:
    // Applies both parts; safe to call more than once. Nothing fails: a setting the
    // allocator refuses leaves its default (and a debug line).
    static void apply();

    // "mimalloc", "glibc" or "sanitizer": which allocator serves this process.
    static QString allocatorName();

    // The heap growth step apply() gives glibc's allocator, in bytes.
    static constexpr long heapGrowthStep = 64L * 1024 * 1024;
};

} // namespace App
