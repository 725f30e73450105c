quillon_add_fuzz_target(field_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/field_list_fuzz.cpp
    DEPENDS quillon::processing CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/field_list)
