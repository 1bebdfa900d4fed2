# Load benchmark: seeded 100,000-node preferential-attachment GraphML files read into a graph
# ready for the scene, each load in a child process for its own peak memory; compared with
# igraph's reader when python3-igraph is installed (never needed by the tests).
add_executable(bench_load ${CMAKE_CURRENT_LIST_DIR}/LoadBenchmark.cpp)
target_link_libraries(bench_load PRIVATE g3d_manager)
target_compile_definitions(bench_load PRIVATE G3D_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
