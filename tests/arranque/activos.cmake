tl_prueba(prueba_activos FUENTES ${CMAKE_CURRENT_LIST_DIR}/activos_test.cpp
          LIBS tl_propia_pagina tl_lib_protocolo)
