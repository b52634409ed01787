tl_prueba(prueba_actualizador FUENTES ${CMAKE_CURRENT_LIST_DIR}/actualizador_test.cpp
          LIBS tl_lib_actualizador tl_propia_ajustes)
