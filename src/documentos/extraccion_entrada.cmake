# The extraction entry: the size gate, the kind of a document and the dispatch to the
# readers.
add_library(tl_extraccion_entrada STATIC ${CMAKE_CURRENT_LIST_DIR}/extraccion_entrada.cpp)
target_include_directories(tl_extraccion_entrada PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_extraccion_entrada PUBLIC tl_pdf tl_docx tl_texto_plano tl_extraccion plataforma)
