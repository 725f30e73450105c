quillon_add_fuzz_target(definition SOURCES ${CMAKE_CURRENT_LIST_DIR}/definition_fuzz.cpp
    DEPENDS quillon::processing CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/definition)
