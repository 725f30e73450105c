quillon_add_fuzz_target(settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_fuzz.cpp
    DEPENDS quillon::core CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/settings)
