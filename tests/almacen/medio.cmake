tl_prueba(prueba_medio FUENTES ${CMAKE_CURRENT_LIST_DIR}/medio_test.cpp LIBS tl_medio)
target_compile_definitions(prueba_medio PRIVATE
  TL_ESTACIONAR="${CMAKE_CURRENT_LIST_DIR}/estacionar_medio.mjs")
