tl_prueba(prueba_directorio FUENTES ${CMAKE_CURRENT_LIST_DIR}/directorio_test.cpp LIBS tl_lib_directorio)
