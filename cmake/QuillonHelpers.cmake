# Warnings travel through an interface target that each of our targets links privately,
# so nothing of ours leaks into imported targets or the flags of the whole build.
add_library(quillon_warnings INTERFACE)
target_compile_options(quillon_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
    -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
# GCC 12 reports -Wrestrict inside libstdc++'s string concatenation at -O3 (a known false
# positive), which would make Release builds with warnings as errors fail on correct code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(quillon_warnings INTERFACE -Wno-restrict)
endif()
if(QUILLON_WERROR)
    target_compile_options(quillon_warnings INTERFACE -Werror)
endif()
add_library(quillon::warnings ALIAS quillon_warnings)

# quillon_add_library(<name> SOURCES ... DEPENDS ...) builds quillon_<name>, alias quillon::<name>.
function(quillon_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(quillon_${name} STATIC ${ARG_SOURCES})
    add_library(quillon::${name} ALIAS quillon_${name})
    target_include_directories(quillon_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_features(quillon_${name} PUBLIC cxx_std_20)
    target_link_libraries(quillon_${name} PUBLIC ${ARG_DEPENDS} PRIVATE quillon::warnings)
endfunction()

# quillon_add_test(<name> SOURCES ... DEPENDS ... [QT] [LABELS ...] [TIMEOUT <s>] [SHARDS <n>])
# quillon_add_test(<name> COMMAND ... LABELS ... [TIMEOUT <s>])
# The one place a test is registered with CTest. The first form builds a test executable: a
# GoogleTest one labelled `unit`, or with QT a Qt Test one labelled `window` that runs on the
# offscreen platform so it needs no display. The second form runs a command (a script, a replay
# of a corpus) and must say its labels. Labels in use: unit, window, fault, cluster, slow, so that
# `ctest -L unit` or `ctest -LE slow` picks a quick run. SHARDS registers a GoogleTest executable
# as n tests <name>_0 ... that each run every n-th case, so that ctest -j runs them side by side.
function(quillon_add_test name)
    cmake_parse_arguments(ARG "QT" "TIMEOUT;SHARDS" "SOURCES;DEPENDS;COMMAND;LABELS" ${ARGN})
    set(labels ${ARG_LABELS})
    if(ARG_COMMAND)
        if(NOT labels)
            message(FATAL_ERROR "quillon_add_test(${name} COMMAND ...) needs LABELS")
        endif()
        add_test(NAME ${name} COMMAND ${ARG_COMMAND})
        set(tests ${name})
    else()
        add_executable(${name} ${ARG_SOURCES})
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} quillon::warnings)
        if(ARG_QT)
            target_link_libraries(${name} PRIVATE Qt6::Test)
            list(APPEND labels window)
        else()
            target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
            list(APPEND labels unit)
        endif()
        if(ARG_SHARDS)
            set(tests)
            math(EXPR last "${ARG_SHARDS} - 1")
            foreach(shard RANGE ${last})
                add_test(NAME ${name}_${shard} COMMAND ${name})
                set_tests_properties(${name}_${shard} PROPERTIES ENVIRONMENT
                    "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
                list(APPEND tests ${name}_${shard})
            endforeach()
        else()
            add_test(NAME ${name} COMMAND ${name})
            set(tests ${name})
        endif()
        if(ARG_QT)
            # The user's own copies of the data files (a table edited in an installed program)
            # must not stand in for what a window test puts in its working directory.
            set_tests_properties(${tests} PROPERTIES ENVIRONMENT
                "QT_QPA_PLATFORM=offscreen;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/no-user-data")
        endif()
    endif()
    list(REMOVE_DUPLICATES labels)
    set_tests_properties(${tests} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        LABELS "${labels}")
    if(ARG_TIMEOUT)
        set_tests_properties(${tests} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
endfunction()
