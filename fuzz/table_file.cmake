quillon_add_fuzz_target(table_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/table_file_fuzz.cpp
    DEPENDS quillon::processing CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/table_file)
