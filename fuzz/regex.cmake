# The pattern engine compared with the reference matcher of its tests, whose library the test
# tree builds.
if(TARGET quillon::regex_test_support)
    quillon_add_fuzz_target(regex SOURCES ${CMAKE_CURRENT_LIST_DIR}/regex_fuzz.cpp
        DEPENDS quillon::regex quillon::regex_test_support CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/regex)
else()
    message(STATUS "The regex fuzz target needs the reference matcher: QUILLON_BUILD_TESTS=ON")
endif()
