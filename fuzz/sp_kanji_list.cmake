quillon_add_fuzz_target(sp_kanji_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/sp_kanji_list_fuzz.cpp
    DEPENDS quillon::processing CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/sp_kanji_list)
