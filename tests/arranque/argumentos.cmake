# The argument map's fuzz entry over its seeds and their mutations.
tl_prueba(prueba_argumentos_fuzz FUENTES ${CMAKE_CURRENT_LIST_DIR}/argumentos_fuzz_test.cpp
          ${CMAKE_SOURCE_DIR}/fuzz/argumentos_fuzz.cpp LIBS tl_lib_argumentos)
