# Store benchmark: 100,000 nodes / 300,000 edges stored on and read back from a throw-away
# local PostgreSQL server (tests/model/pg_cluster.sh).
if(TARGET g3d_model)
    add_executable(bench_store ${CMAKE_CURRENT_LIST_DIR}/StoreBenchmark.cpp)
    target_link_libraries(bench_store PRIVATE g3d_model g3d_data Qt6::Sql)
    target_compile_definitions(bench_store PRIVATE G3D_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
