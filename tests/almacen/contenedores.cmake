tl_prueba(prueba_contenedores FUENTES ${CMAKE_CURRENT_LIST_DIR}/contenedores_test.cpp
          LIBS tl_contenedores)
# Reads the master key from a Secret Service of its own and sets the set-once key flag.
tl_prueba(prueba_contenedores_llavero FUENTES ${CMAKE_CURRENT_LIST_DIR}/contenedores_llavero_test.cpp
          LIBS tl_contenedores SERIAL)
tl_prueba(prueba_tramos FUENTES ${CMAKE_CURRENT_LIST_DIR}/tramos_test.cpp LIBS tl_tramos)
