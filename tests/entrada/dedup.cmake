tl_prueba(prueba_dedup_clave FUENTES ${CMAKE_CURRENT_LIST_DIR}/dedup_clave_test.cpp LIBS tl_dedup)
tl_prueba(prueba_dedup_registro FUENTES ${CMAKE_CURRENT_LIST_DIR}/dedup_registro_test.cpp
          LIBS tl_dedup)
add_dependencies(prueba_dedup_registro tl_migraciones)
target_compile_definitions(prueba_dedup_registro
                           PRIVATE TL_MIGRACIONES_RUTA="${CMAKE_BINARY_DIR}/migraciones.json")
