tl_prueba(prueba_generacion FUENTES ${CMAKE_CURRENT_LIST_DIR}/generacion_test.cpp
          LIBS tl_generacion tl_motor tl_bitacora tl_base_migrada)
