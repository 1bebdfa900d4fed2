# The linker: lld when it is installed (tools/deps.sh installs it). The test programs each link
# Qt, OpenSceneGraph and a sanitizer runtime; lld links them several times faster than ld.bfd.
option(G3D_USE_LLD "Link with lld when it is installed" ON)
find_program(G3D_LLD ld.lld)
if(G3D_USE_LLD AND G3D_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# ccache caches a compile that uses a precompiled header only when told that the header's macros
# and __TIME__ do not matter; without that it runs such compiles uncached.
if(G3D_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
