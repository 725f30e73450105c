# The pattern replacement and selection steps over random tables, against the engine itself.
quillon_add_fuzz_target(pattern_step SOURCES ${CMAKE_CURRENT_LIST_DIR}/pattern_step_fuzz.cpp
    DEPENDS quillon::processing CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/pattern_step)
