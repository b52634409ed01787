tl_prueba(prueba_recarga FUENTES ${CMAKE_CURRENT_LIST_DIR}/recarga_test.cpp LIBS tl_lib_recarga)
