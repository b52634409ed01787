tl_prueba(prueba_rag_consulta FUENTES ${CMAKE_CURRENT_LIST_DIR}/rag_consulta_test.cpp
          LIBS tl_rag tl_rag_consulta tl_base_migrada)
