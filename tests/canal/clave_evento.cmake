tl_prueba(prueba_clave_evento FUENTES ${CMAKE_CURRENT_LIST_DIR}/clave_evento_test.cpp LIBS tl_clave_evento)
