# The allocator of the programs that build big graphs (the viewer and the load benchmark):
# Debian's mimalloc takes malloc over from glibc when it is installed, this is no sanitizer
# tree (a sanitizer brings its own allocator) and G3D_USE_MIMALLOC is on. Measured on a
# 1,000,000-node graph against glibc with a large heap growth step: the same load time, a
# third less time to release the graph and 4% less peak memory (see App::MemoryPolicy).
option(G3D_USE_MIMALLOC "Link mimalloc into the viewer and the load benchmark" ON)
if(G3D_USE_MIMALLOC AND G3D_SANITIZE STREQUAL "")
    find_package(mimalloc QUIET)
endif()

function(g3d_use_program_allocator target)
    if(TARGET mimalloc)
        # A reference to the library, or the linker (which drops libraries nothing refers to)
        # would leave it out, and with it its malloc.
        target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/app/ProgramAllocator.cpp)
        target_link_libraries(${target} PRIVATE mimalloc)
    endif()
endfunction()
