tl_prueba(prueba_cliente FUENTES ${CMAKE_CURRENT_LIST_DIR}/cliente_test.cpp LIBS tl_cliente)
tl_prueba(prueba_registros FUENTES ${CMAKE_CURRENT_LIST_DIR}/registros_test.cpp LIBS tl_cliente tl_inbound tl_actualizacion)
