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

# Unity builds in the sanitizer trees: each library's sources are compiled in batches of eight
# as one translation unit, each test program's sources as one. Their compiles parsed the same Qt
# and OpenSceneGraph headers (and loaded the test programs' large precompiled header) once per
# source file, which took most of these trees' build time. Names in anonymous namespaces must
# therefore differ between the sources of one target. The release tree compiles every source
# on its own.
option(G3D_UNITY "Unity builds in the sanitizer trees" ON)
if(G3D_UNITY AND NOT G3D_SANITIZE STREQUAL "")
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
    # GCC takes every source after the first of a batch for a header and then warns about
    # types of anonymous namespaces used in named ones, as is usual in a source file.
    add_compile_options(-Wno-subobject-linkage)
endif()
