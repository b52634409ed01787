tl_prueba(prueba_aterrizaje FUENTES ${CMAKE_CURRENT_LIST_DIR}/aterrizaje_test.cpp
          LIBS tl_aterrizaje tl_dedup tl_aviso tl_barrido tl_base_migrada)
