tl_prueba(prueba_barrido FUENTES ${CMAKE_CURRENT_LIST_DIR}/barrido_test.cpp LIBS tl_barrido tl_base_migrada)
