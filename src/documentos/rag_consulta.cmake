# Document retrieval: the chunks offered to a prompt, the query of a burst and the
# nearest-chunk search.
add_library(tl_rag_consulta STATIC ${CMAKE_CURRENT_LIST_DIR}/rag_consulta.cpp)
target_include_directories(tl_rag_consulta PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_rag_consulta PUBLIC tl_rag_cache tl_embeddings tl_bitacora tl_db plataforma Threads::Threads)
