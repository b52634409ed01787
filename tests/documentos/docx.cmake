tl_prueba(prueba_docx FUENTES ${CMAKE_CURRENT_LIST_DIR}/docx_test.cpp LIBS tl_docx ZLIB::ZLIB)
tl_prueba(prueba_docx_fuzz FUENTES ${CMAKE_CURRENT_LIST_DIR}/docx_fuzz_test.cpp ${CMAKE_SOURCE_DIR}/fuzz/docx_fuzz.cpp
          LIBS tl_docx ZLIB::ZLIB)
