# The context read of a reply: messages, the rolling summary and the document chunks;
# the engine tool's settings.
add_library(tl_contexto STATIC ${CMAKE_CURRENT_LIST_DIR}/contexto.cpp)
target_include_directories(tl_contexto PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_contexto PUBLIC tl_prompt tl_rag_consulta tl_db plataforma)
