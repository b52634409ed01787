tl_prueba(prueba_salida FUENTES ${CMAKE_CURRENT_LIST_DIR}/salida_test.cpp
          LIBS tl_salida tl_almacen_db tl_contenedores tl_base_migrada)
