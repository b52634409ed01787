tl_prueba(prueba_contenedores FUENTES ${CMAKE_CURRENT_LIST_DIR}/contenedores_test.cpp
          LIBS tl_contenedores)
# Reads the master key from the session's Secret Service and sets the set-once key flag.
tl_prueba(prueba_contenedores_llavero FUENTES ${CMAKE_CURRENT_LIST_DIR}/contenedores_llavero_test.cpp
          LIBS tl_contenedores SERIAL)
