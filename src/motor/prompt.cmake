# The prompt under the character budget, its ladder and the context-overflow test.
add_library(tl_prompt STATIC ${CMAKE_CURRENT_LIST_DIR}/prompt.cpp)
target_include_directories(tl_prompt PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_prompt PUBLIC tl_persona tl_orden tl_rag_consulta tl_bitacora plataforma)
