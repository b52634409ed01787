tl_prueba(prueba_prueba_agente FUENTES ${CMAKE_CURRENT_LIST_DIR}/prueba_test.cpp
          LIBS tl_prueba_agente tl_prompt tl_bitacora tl_base_migrada)
