tl_prueba(prueba_esquema
  FUENTES ${CMAKE_CURRENT_LIST_DIR}/esquema_test.cpp ${CMAKE_CURRENT_LIST_DIR}/restricciones_test.cpp
  LIBS tl_base_migrada)
