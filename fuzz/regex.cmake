# The pattern engine compared with the reference matcher of its tests.
quillon_add_fuzz_target(regex
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/regex_fuzz.cpp ${PROJECT_SOURCE_DIR}/tests/regex/reg_reference.cpp
    DEPENDS quillon::regex CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/regex)
foreach(target regex_replay regex_fuzzer)
    if(TARGET ${target})
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    endif()
endforeach()
