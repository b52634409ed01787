tl_prueba(prueba_sondas FUENTES ${CMAKE_CURRENT_LIST_DIR}/sondas_test.cpp LIBS tl_lib_sondas)
