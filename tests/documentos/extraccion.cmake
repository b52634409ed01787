tl_prueba(prueba_extraccion FUENTES ${CMAKE_CURRENT_LIST_DIR}/extraccion_test.cpp LIBS tl_extraccion tl_ocr)
