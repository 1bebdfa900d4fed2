# Google Benchmark of the search field's count per keystroke on a 100,000-node graph.
add_executable(bench_search ${CMAKE_CURRENT_LIST_DIR}/SearchBenchmark.cpp)
target_link_libraries(bench_search PRIVATE g3d_everything benchmark::benchmark)
