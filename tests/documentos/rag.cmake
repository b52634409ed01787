tl_prueba(prueba_rag FUENTES ${CMAKE_CURRENT_LIST_DIR}/rag_test.cpp LIBS tl_rag tl_base_migrada)
