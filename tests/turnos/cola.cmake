tl_prueba(prueba_cola FUENTES ${CMAKE_CURRENT_LIST_DIR}/cola_test.cpp LIBS tl_cola tl_orden tl_bitacora tl_base_migrada)
