tl_prueba(prueba_ocr_idioma FUENTES ${CMAKE_CURRENT_LIST_DIR}/ocr_idioma_test.cpp LIBS tl_ocr_idioma)
