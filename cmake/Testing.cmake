find_package(GTest REQUIRED)

# Thread tests are also built alone in a ThreadSanitizer tree: `cmake --build . --target
# g3d_thread_tests` builds just them.
add_custom_target(g3d_thread_tests)

# In the sanitizer trees the test programs' own sources (fixtures, assertions, GoogleTest's
# macros) are compiled without optimisation: that took most of these trees' build time, and the
# sanitizers check unoptimised code at least as closely. The libraries under test keep the
# build type's optimisation.
set(G3D_TEST_COMPILE_OPTIONS)
if(NOT G3D_SANITIZE STREQUAL "")
    set(G3D_TEST_COMPILE_OPTIONS -O0)
endif()

# g3d_test_compile(<target>): the compile options of test code, and the precompiled test header
# of g3d_test_main (whose options every test program shares, so its header can be reused).
function(g3d_test_compile target)
    target_compile_options(${target} PRIVATE ${G3D_TEST_COMPILE_OPTIONS})
    if(G3D_PCH)
        target_precompile_headers(${target} REUSE_FROM g3d_test_main)
    endif()
endfunction()

# g3d_test_run(<test name> <program> [ARGS ...] LABELS ... [PROPERTIES ...])
# One CTest entry running <program> in a working directory of its own under the build tree
# holding a copy of config/ and img/, so a test that saves the settings never touches the
# repository's file. Label "gui" runs under the X display the test command starts; everything
# else runs on Qt's offscreen platform.
function(g3d_test_run test program)
    cmake_parse_arguments(R "" "" "ARGS;LABELS;PROPERTIES" ${ARGN})
    set(rundir ${CMAKE_BINARY_DIR}/testrun/${test})
    file(MAKE_DIRECTORY ${rundir})
    file(COPY ${CMAKE_SOURCE_DIR}/config ${CMAKE_SOURCE_DIR}/img DESTINATION ${rundir})
    add_test(NAME ${test} COMMAND ${program} ${R_ARGS} WORKING_DIRECTORY ${rundir})

    set(env "G3D_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    # Leaks inside libdbus and the GL driver are not ours: suppressed by name.
    list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/sanitizers/lsan.supp")
    list(APPEND env "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    list(APPEND env "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/sanitizers/tsan.supp:halt_on_error=0:exitcode=66")
    if("gui" IN_LIST R_LABELS)
        list(APPEND env "QT_QPA_PLATFORM=xcb")
        # Under xcb the GL driver and libxcb keep allocations until exit; leak checking
        # of GL programs reports only those, so it is off for them.
        list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
    else()
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${test} PROPERTIES LABELS "${R_LABELS}" TIMEOUT 600
                         ENVIRONMENT "${env}" ${R_PROPERTIES})
endfunction()

# g3d_add_test(<name> SOURCES ... LIBS ... LABELS ... [PROPERTIES ...])
# One test program and its CTest entry (g3d_test_run).
function(g3d_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
    if(G3D_ONLY_THREAD_TESTS AND NOT "thread" IN_LIST T_LABELS)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} g3d_test_main GTest::gtest GTest::gmock)
    g3d_test_compile(${name})
    # In a unity build the whole program is one translation unit.
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
    target_compile_definitions(${name} PRIVATE
        G3D_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        G3D_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/fixtures")
    # The program's moc file list is empty for most tests: without the large precompiled
    # header it compiles in no time.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    g3d_test_run(${name} ${name} LABELS ${T_LABELS} PROPERTIES ${T_PROPERTIES})
    if("thread" IN_LIST T_LABELS)
        add_dependencies(g3d_thread_tests ${name})
    endif()
endfunction()
