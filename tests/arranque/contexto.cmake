tl_prueba(prueba_contexto FUENTES ${CMAKE_CURRENT_LIST_DIR}/contexto_test.cpp
          LIBS tl_lib_contexto tl_lib_autoactualizacion tl_propia_ajustes)
