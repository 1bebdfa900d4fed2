# Google Benchmark of one layout iteration on seeded preferential-attachment graphs.
add_executable(bench_layout ${CMAKE_CURRENT_LIST_DIR}/LayoutBenchmark.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LayoutQuality.cpp ${CMAKE_CURRENT_LIST_DIR}/LayoutQuality.h
    ${CMAKE_CURRENT_LIST_DIR}/ReferenceRepulsion.cpp ${CMAKE_CURRENT_LIST_DIR}/ReferenceRepulsion.h
    ${CMAKE_CURRENT_LIST_DIR}/ComputeBound.cpp ${CMAKE_CURRENT_LIST_DIR}/ComputeBound.h)
# The yardstick loop is compiled as well as this machine allows, as a user's own would be.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ReferenceRepulsion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ComputeBound.cpp PROPERTIES
    COMPILE_OPTIONS "-O3;-march=native;-fno-trapping-math;-fno-math-errno")
target_link_libraries(bench_layout PRIVATE g3d_randomgraph g3d_layout benchmark::benchmark)
