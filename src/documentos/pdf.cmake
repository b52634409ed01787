# The PDF reader: tokens, objects and streams, the page tree, font decoders, page
# text and page images, and the reader's entry `extraccion::extraer_texto_pdf`.
add_library(tl_pdf STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pdf_lexico.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_objetos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_glifos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_fuentes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_anchos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_texto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_imagenes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_lector.cpp)
target_include_directories(tl_pdf PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_pdf PUBLIC tl_extraccion tl_texto_plano plataforma ZLIB::ZLIB)
