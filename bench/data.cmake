# The data module's line road (not part of ctest): read a code, find it in
# a 40,000-article catalogue, price it, test it and store it; the store in
# each journal mode beside raw SQLite.
add_executable(nrv_data_bench ${CMAKE_CURRENT_LIST_DIR}/data_bench.cpp)
target_link_libraries(nrv_data_bench PRIVATE Dravon SQLite::SQLite3 benchmark::benchmark)
