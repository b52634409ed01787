tl_prueba(prueba_handoff FUENTES ${CMAKE_CURRENT_LIST_DIR}/handoff_test.cpp LIBS tl_handoff tl_asentar tl_bitacora tl_base_migrada)
