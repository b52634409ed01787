tl_prueba(prueba_salida FUENTES ${CMAKE_CURRENT_LIST_DIR}/salida_test.cpp
          LIBS tl_salida tl_db_estado tl_contenedores tl_base_migrada)
