tl_prueba(prueba_atender FUENTES ${CMAKE_CURRENT_LIST_DIR}/atender_test.cpp LIBS tl_atender tl_orden tl_bitacora tl_base_migrada)
