tl_prueba(prueba_lib_actualizacion FUENTES ${CMAKE_CURRENT_LIST_DIR}/actualizacion_test.cpp
          LIBS tl_lib_actualizacion)
