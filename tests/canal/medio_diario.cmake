tl_prueba(prueba_medio_diario FUENTES ${CMAKE_CURRENT_LIST_DIR}/medio_diario_test.cpp LIBS tl_medio_diario)
