tl_prueba(prueba_aviso FUENTES ${CMAKE_CURRENT_LIST_DIR}/aviso_test.cpp LIBS tl_aviso)
