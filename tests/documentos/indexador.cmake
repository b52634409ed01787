tl_prueba(prueba_indexador FUENTES ${CMAKE_CURRENT_LIST_DIR}/indexador_test.cpp
          LIBS tl_indexador tl_base_migrada ZLIB::ZLIB)
