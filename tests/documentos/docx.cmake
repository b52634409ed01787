tl_prueba(prueba_docx FUENTES ${CMAKE_CURRENT_LIST_DIR}/docx_test.cpp LIBS tl_docx ZLIB::ZLIB)
