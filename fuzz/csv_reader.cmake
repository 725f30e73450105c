quillon_add_fuzz_target(csv_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/csv_reader_fuzz.cpp
    DEPENDS quillon::core CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/csv_reader)
