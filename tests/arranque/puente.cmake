tl_prueba(prueba_puente FUENTES ${CMAKE_CURRENT_LIST_DIR}/puente_test.cpp LIBS tl_lib_puente)
