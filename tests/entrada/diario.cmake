tl_prueba(prueba_diario FUENTES ${CMAKE_CURRENT_LIST_DIR}/diario_test.cpp
          LIBS tl_diario tl_propiedad tl_base_migrada)
