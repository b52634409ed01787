tl_prueba(prueba_asentar FUENTES ${CMAKE_CURRENT_LIST_DIR}/asentar_test.cpp LIBS tl_asentar tl_salida tl_bitacora tl_base_migrada)
