# Preview, undo and cancel of the steps on a million generated records; not a test, run by hand.
add_executable(quillon-bench-history
    ${CMAKE_CURRENT_LIST_DIR}/history_bench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/record_generator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/record_generator.h)
target_include_directories(quillon-bench-history PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quillon-bench-history PRIVATE quillon::processing quillon::warnings)
target_compile_definitions(quillon-bench-history PRIVATE
    QUILLON_DATA_DIR="${PROJECT_SOURCE_DIR}/data" QUILLON_BUILD_DATA_DIR="${PROJECT_BINARY_DIR}/data")
