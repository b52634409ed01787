tl_prueba(prueba_validadores FUENTES ${CMAKE_CURRENT_LIST_DIR}/validadores_test.cpp LIBS tl_validadores tl_canal tl_bitacora tl_base_migrada)
target_compile_definitions(prueba_validadores PRIVATE TL_RAIZ_FUENTES="${CMAKE_SOURCE_DIR}")
