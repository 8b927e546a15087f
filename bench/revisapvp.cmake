# Re-pricing a month of 20,000 lines against a catalogue of 40,000 articles,
# beside the same walk as raw SQLite statements (not part of ctest).
add_executable(nrv_revisapvp_bench ${CMAKE_CURRENT_LIST_DIR}/revisapvp_bench.cpp)
target_link_libraries(nrv_revisapvp_bench PRIVATE Orbane SQLite::SQLite3 benchmark::benchmark)
