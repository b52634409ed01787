# Document retrieval: chunk and vector storage.
add_library(tl_rag STATIC ${CMAKE_CURRENT_LIST_DIR}/rag.cpp)
target_include_directories(tl_rag PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_rag PUBLIC tl_rag_consulta tl_db plataforma Threads::Threads)
