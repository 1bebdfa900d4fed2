# Google Benchmark of one layout iteration on seeded preferential-attachment graphs.
add_executable(bench_layout ${CMAKE_CURRENT_LIST_DIR}/LayoutBenchmark.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LayoutQuality.cpp ${CMAKE_CURRENT_LIST_DIR}/LayoutQuality.h)
target_link_libraries(bench_layout PRIVATE g3d_randomgraph g3d_layout benchmark::benchmark)
