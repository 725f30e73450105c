# The six conversions and the code page 932 codec.
quillon_add_fuzz_target(text SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_fuzz.cpp
    DEPENDS quillon::text CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/text)
