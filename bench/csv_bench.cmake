# quillon-bench-csv: one read and one save of a file, timed, for bench/run_csv_bench.sh.
add_executable(quillon-bench-csv ${CMAKE_CURRENT_LIST_DIR}/csv_roundtrip.cpp)
target_link_libraries(quillon-bench-csv PRIVATE quillon::core quillon::warnings)
