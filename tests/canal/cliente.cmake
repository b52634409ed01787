# SERIAL: the exchange has 800 ms limits per step, which a machine busy with other
# suites can overrun.
tl_prueba(prueba_cliente FUENTES ${CMAKE_CURRENT_LIST_DIR}/cliente_test.cpp LIBS tl_cliente SERIAL)
tl_prueba(prueba_registros FUENTES ${CMAKE_CURRENT_LIST_DIR}/registros_test.cpp LIBS tl_cliente tl_inbound tl_actualizacion)
