# Document retrieval: the decoded vectors kept between searches, their change mark and
# the score of a vector. Built without floating-point contraction, so a score is the
# same sum on every target.
add_library(tl_rag_cache STATIC ${CMAKE_CURRENT_LIST_DIR}/rag_cache.cpp)
target_include_directories(tl_rag_cache PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(tl_rag_cache PRIVATE -ffp-contract=off)
target_link_libraries(tl_rag_cache PUBLIC tl_db plataforma)
