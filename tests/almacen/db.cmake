tl_prueba(prueba_db FUENTES ${CMAKE_CURRENT_LIST_DIR}/db_test.cpp LIBS tl_almacen_db)
tl_prueba(prueba_db_real FUENTES ${CMAKE_CURRENT_LIST_DIR}/db_real_test.cpp LIBS tl_almacen_db)
