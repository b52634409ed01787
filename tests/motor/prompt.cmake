tl_prueba(prueba_prompt FUENTES ${CMAKE_CURRENT_LIST_DIR}/prompt_test.cpp LIBS tl_prompt tl_bitacora)
