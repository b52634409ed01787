tl_prueba(prueba_dedup_registro FUENTES ${CMAKE_CURRENT_LIST_DIR}/dedup_registro_test.cpp
          LIBS tl_dedup tl_base_migrada)
