# Opening a large file in the main window against reading it headless; bench/ui_open.sh runs both
# and prints the ratios. Not a test.
add_executable(quillon-bench-ui-headless ${CMAKE_CURRENT_LIST_DIR}/ui_open_headless.cpp)
target_link_libraries(quillon-bench-ui-headless PRIVATE quillon::core quillon::warnings)
add_executable(quillon-bench-run-headless ${CMAKE_CURRENT_LIST_DIR}/run_headless.cpp)
target_link_libraries(quillon-bench-run-headless PRIVATE quillon::processing quillon::warnings)
if(QUILLON_BUILD_UI)
    add_executable(quillon-bench-ui-open ${CMAKE_CURRENT_LIST_DIR}/ui_open.cpp)
    target_link_libraries(quillon-bench-ui-open PRIVATE quillon::ui quillon::warnings)
    set_target_properties(quillon-bench-ui-open PROPERTIES AUTOMOC ON)
    add_executable(quillon-bench-ui-run ${CMAKE_CURRENT_LIST_DIR}/ui_run.cpp)
    target_link_libraries(quillon-bench-ui-run PRIVATE quillon::ui quillon::warnings)
    # The find bar over a large file and the grid's paints with a 3 MB field; run_find_bench.sh
    # compares the find with quillon-batch selecting by the same pattern. Not a test.
    add_executable(quillon-bench-find-paint ${CMAKE_CURRENT_LIST_DIR}/find_paint.cpp)
    target_link_libraries(quillon-bench-find-paint PRIVATE quillon::ui quillon::warnings)
    set_target_properties(quillon-bench-find-paint PROPERTIES AUTOMOC ON)
endif()
