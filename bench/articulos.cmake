# The catalogue window opened on 40,000 articles beside a raw SQLite read of
# its grid's first page (not part of ctest).
add_executable(nrv_articulos_bench ${CMAKE_CURRENT_LIST_DIR}/articulos_bench.cpp)
target_link_libraries(nrv_articulos_bench PRIVATE Orbane SQLite::SQLite3 benchmark::benchmark)
