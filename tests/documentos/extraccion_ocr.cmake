tl_prueba(prueba_extraccion_ocr FUENTES ${CMAKE_CURRENT_LIST_DIR}/extraccion_ocr_test.cpp LIBS tl_extraccion_ocr tl_indexador)
