# Google Benchmark of one scene frame (update plus cull) on seeded preferential-attachment graphs.
add_executable(bench_frame ${CMAKE_CURRENT_LIST_DIR}/FrameBenchmark.cpp)
target_link_libraries(bench_frame PRIVATE g3d_randomgraph g3d_everything benchmark::benchmark)
