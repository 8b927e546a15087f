# The rotation report over a year of history beside the same aggregate on
# raw SQLite (not part of ctest).
add_executable(nrv_informes_bench ${CMAKE_CURRENT_LIST_DIR}/informes_bench.cpp)
target_link_libraries(nrv_informes_bench PRIVATE Quillo SQLite::SQLite3 benchmark::benchmark)
