tl_prueba(prueba_texto_plano FUENTES ${CMAKE_CURRENT_LIST_DIR}/texto_plano_test.cpp LIBS tl_texto_plano tl_chunking)
