tl_prueba(prueba_contexto_motor FUENTES ${CMAKE_CURRENT_LIST_DIR}/contexto_test.cpp
          LIBS tl_contexto tl_motor tl_bitacora tl_base_migrada)
