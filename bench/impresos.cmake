# The monthly printed forms of a 20,000-line month to PDF, and their SQL
# work done straight on SQLite (not part of ctest).
add_executable(nrv_impresos_bench ${CMAKE_CURRENT_LIST_DIR}/impresos_bench.cpp)
target_link_libraries(nrv_impresos_bench PRIVATE Quillo SQLite::SQLite3 benchmark::benchmark)
