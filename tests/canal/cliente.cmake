tl_prueba(prueba_cliente FUENTES ${CMAKE_CURRENT_LIST_DIR}/cliente_test.cpp LIBS tl_cliente)
