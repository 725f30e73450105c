# quillon-gen: deterministic person records in code page 932 for benchmarks and demos.
add_executable(quillon-gen
    ${CMAKE_CURRENT_LIST_DIR}/gen_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/record_generator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/record_generator.h)
target_include_directories(quillon-gen PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quillon-gen PRIVATE quillon::core quillon::warnings)

if(QUILLON_BUILD_TESTS)
    # Same seed, same bytes; every byte valid code page 932; every line a record that our reader
    # and writer reproduce exactly.
    quillon_add_test(quillon_gen_check
        COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_generator.sh
            $<TARGET_FILE:quillon-gen> $<TARGET_FILE:quillon-bench-csv>
        LABELS unit)
endif()
