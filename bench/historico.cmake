# Month close and catalogue merge beside the same work on raw SQLite (not
# part of ctest).
add_executable(nrv_historico_bench ${CMAKE_CURRENT_LIST_DIR}/historico_bench.cpp)
target_link_libraries(nrv_historico_bench PRIVATE Dravon SQLite::SQLite3 benchmark::benchmark)
