tl_prueba(prueba_propiedad FUENTES ${CMAKE_CURRENT_LIST_DIR}/propiedad_test.cpp LIBS tl_propiedad tl_base_migrada)
