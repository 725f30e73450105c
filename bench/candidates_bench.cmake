# Recall, precision and time of the candidate duplicates on generated people; run by hand.
add_executable(quillon-bench-candidates ${CMAKE_CURRENT_LIST_DIR}/candidates_bench.cpp)
target_link_libraries(quillon-bench-candidates PRIVATE quillon::processing quillon::warnings)
