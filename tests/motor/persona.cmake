tl_prueba(prueba_persona FUENTES ${CMAKE_CURRENT_LIST_DIR}/persona_test.cpp ${CMAKE_CURRENT_LIST_DIR}/persona_censura_test.cpp
          LIBS tl_persona tl_bitacora tl_base_migrada)
