# The backup window's copy and restore of a data folder with a 1,000,000-line
# history, beside zip -9, unzip, cp and SQLite's own backup of the same files
# (not part of ctest).
add_executable(nrv_copia_bench ${CMAKE_CURRENT_LIST_DIR}/copia_bench.cpp)
target_link_libraries(nrv_copia_bench PRIVATE Orbane SQLite::SQLite3 benchmark::benchmark)
