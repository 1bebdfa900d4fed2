# Google Benchmark of the search field's count per keystroke on 100,000 nodes and 300,000 edges.
add_executable(bench_search ${CMAKE_CURRENT_LIST_DIR}/SearchBenchmark.cpp)
target_link_libraries(bench_search PRIVATE g3d_everything benchmark::benchmark)
