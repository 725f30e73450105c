# Throughput of the width and kana conversions; not a test, run by hand.
find_package(benchmark QUIET)
if(benchmark_FOUND)
    add_executable(quillon-bench-text ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp)
    target_link_libraries(quillon-bench-text PRIVATE quillon::text benchmark::benchmark quillon::warnings)
endif()
