tl_prueba(prueba_aterrizaje_diario FUENTES ${CMAKE_CURRENT_LIST_DIR}/aterrizaje_diario_test.cpp
          LIBS tl_aterrizaje_diario tl_aterrizaje tl_propiedad tl_reposo tl_aviso tl_base_migrada)
target_compile_definitions(prueba_aterrizaje_diario PRIVATE
  TL_ESTACIONAR="${CMAKE_SOURCE_DIR}/tests/almacen/estacionar_medio.mjs")
tl_prueba(prueba_diario_releido FUENTES ${CMAKE_CURRENT_LIST_DIR}/diario_releido_test.cpp
          LIBS tl_aterrizaje_diario tl_aterrizaje tl_propiedad tl_reposo tl_aviso tl_base_migrada tl_bitacora)
target_compile_definitions(prueba_diario_releido PRIVATE
  TL_ESTACIONAR="${CMAKE_SOURCE_DIR}/tests/almacen/estacionar_medio.mjs")
