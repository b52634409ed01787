# The PDF reader's suites; documents are made in memory by pdf_constructor.h.
tl_prueba(prueba_pdf
  FUENTES ${CMAKE_CURRENT_LIST_DIR}/pdf_lexico_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_objetos_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_fuentes_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_texto_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_imagenes_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_lector_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_compartido_test.cpp
  LIBS tl_pdf ZLIB::ZLIB)
target_include_directories(prueba_pdf PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# Writes a document made to make the reader work (pdf_hostiles.h) to a file, for the
# bench and by hand.
add_executable(pdf_hostil ${CMAKE_CURRENT_LIST_DIR}/pdf_hostil.cpp)
target_include_directories(pdf_hostil PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(pdf_hostil PRIVATE ZLIB::ZLIB)
