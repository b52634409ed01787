tl_prueba(prueba_despachador FUENTES ${CMAKE_CURRENT_LIST_DIR}/despachador_test.cpp LIBS tl_lib_despachador)
