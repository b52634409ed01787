tl_prueba(prueba_obreros FUENTES ${CMAKE_CURRENT_LIST_DIR}/obreros_test.cpp
          LIBS tl_obreros tl_bitacora tl_base_migrada)
