# The PDF reader's suites; documents are made in memory by pdf_constructor.h.
tl_prueba(prueba_pdf
  FUENTES ${CMAKE_CURRENT_LIST_DIR}/pdf_lexico_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_objetos_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_fuentes_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_texto_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_imagenes_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pdf_lector_test.cpp
  LIBS tl_pdf ZLIB::ZLIB)
target_include_directories(prueba_pdf PRIVATE ${CMAKE_SOURCE_DIR}/tests)
