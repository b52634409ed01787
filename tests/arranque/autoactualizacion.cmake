tl_prueba(prueba_lib_autoactualizacion FUENTES ${CMAKE_CURRENT_LIST_DIR}/autoactualizacion_test.cpp
          LIBS tl_lib_autoactualizacion)
