# quillon-bench-regex: the pattern engine timed on record fields and on its slowest patterns;
# bench/regex_bench.sh runs it beside Perl. Not a test.
add_executable(quillon-bench-regex ${CMAKE_CURRENT_LIST_DIR}/regex_bench.cpp)
target_link_libraries(quillon-bench-regex PRIVATE quillon::processing quillon::warnings)
