tl_prueba(prueba_orden FUENTES ${CMAKE_CURRENT_LIST_DIR}/orden_test.cpp LIBS tl_orden tl_bitacora tl_base_migrada)
