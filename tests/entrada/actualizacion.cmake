tl_prueba(prueba_actualizacion FUENTES ${CMAKE_CURRENT_LIST_DIR}/actualizacion_test.cpp
          LIBS tl_actualizacion tl_aviso tl_base_migrada)
