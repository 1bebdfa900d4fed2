# Load benchmark: seeded 100,000-node preferential-attachment GraphML files read into a graph
# ready for the scene, each load in a child process for its own peak memory; compared with
# igraph's reader when python3-igraph is installed (never needed by the tests).
add_executable(bench_load ${CMAKE_CURRENT_LIST_DIR}/LoadBenchmark.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/PreferentialGraphFile.cpp)
target_link_libraries(bench_load PRIVATE g3d_everything)
g3d_use_program_allocator(bench_load)
target_compile_definitions(bench_load PRIVATE G3D_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# Loading in the real window under X: worst event-loop lateness while loading generated
# 100,000- and 1,000,000-node files through File -> Load's path, the time until the graph is
# shown, replacing it and quitting.
add_executable(bench_load_gui ${CMAKE_CURRENT_LIST_DIR}/LoadGuiBenchmark.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/PreferentialGraphFile.cpp)
target_link_libraries(bench_load_gui PRIVATE g3d_everything Qt6::Test)
g3d_use_program_allocator(bench_load_gui)
target_compile_definitions(bench_load_gui PRIVATE G3D_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
