tl_prueba(prueba_inbound FUENTES ${CMAKE_CURRENT_LIST_DIR}/inbound_test.cpp LIBS tl_inbound)
