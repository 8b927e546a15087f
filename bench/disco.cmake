# The college data file of a 20,000-line delivery written, read back and
# compared, through the window and as raw SQLite (not part of ctest).
add_executable(nrv_disco_bench ${CMAKE_CURRENT_LIST_DIR}/disco_bench.cpp)
target_link_libraries(nrv_disco_bench PRIVATE Orbane SQLite::SQLite3 benchmark::benchmark)
