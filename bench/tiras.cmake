# The strips of 20,000 lines written as PDF beside the same prepared pages
# drawn straight on QPdfWriter (not part of ctest).
add_executable(nrv_tiras_bench ${CMAKE_CURRENT_LIST_DIR}/tiras_bench.cpp)
target_link_libraries(nrv_tiras_bench PRIVATE Quillo benchmark::benchmark)
