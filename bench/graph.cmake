# Google Benchmark of taking many elements out of a graph (a type, a selection).
add_executable(bench_graph ${CMAKE_CURRENT_LIST_DIR}/GraphEditBenchmark.cpp)
target_link_libraries(bench_graph PRIVATE g3d_everything benchmark::benchmark)
