# The legacy history import of 500,000 records beside a raw SQLite insert
# of the same rows (not part of ctest).
add_executable(nrv_leef3_bench ${CMAKE_CURRENT_LIST_DIR}/leef3_bench.cpp)
target_link_libraries(nrv_leef3_bench PRIVATE Orbane SQLite::SQLite3 benchmark::benchmark)
