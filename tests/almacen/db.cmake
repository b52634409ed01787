tl_prueba(prueba_db FUENTES ${CMAKE_CURRENT_LIST_DIR}/db_test.cpp LIBS tl_db_estado)
tl_prueba(prueba_db_real FUENTES ${CMAKE_CURRENT_LIST_DIR}/db_real_test.cpp LIBS tl_db_estado)
