# The bundle review on a month of 20,000 lines and on a history of
# 1,000,000, and the billed summary of the month, beside their raw SQLite
# queries (not part of ctest).
add_executable(nrv_revisar_bench ${CMAKE_CURRENT_LIST_DIR}/revisar_bench.cpp)
target_link_libraries(nrv_revisar_bench PRIVATE Orbane SQLite::SQLite3 benchmark::benchmark)
