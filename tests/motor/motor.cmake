tl_prueba(prueba_motor FUENTES ${CMAKE_CURRENT_LIST_DIR}/motor_test.cpp LIBS tl_motor tl_cola tl_base_migrada)
