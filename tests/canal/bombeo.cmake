tl_prueba(prueba_bombeo FUENTES ${CMAKE_CURRENT_LIST_DIR}/bombeo_test.cpp LIBS tl_bombeo)
