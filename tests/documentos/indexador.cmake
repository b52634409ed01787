tl_prueba(prueba_indexador FUENTES ${CMAKE_CURRENT_LIST_DIR}/indexador_test.cpp
          LIBS tl_indexador tl_base_migrada ZLIB::ZLIB)
# Uploaded documents through the back-end process (the pump harness) to a reply's
# prompt.
tl_prueba(prueba_indexador_proceso FUENTES ${CMAKE_CURRENT_LIST_DIR}/indexador_proceso_test.cpp
          LIBS tl_contenedores tl_almacen_db tl_base_migrada plataforma ZLIB::ZLIB)
target_compile_definitions(prueba_indexador_proceso PRIVATE TL_BOMBEO_PROCESO="$<TARGET_FILE:bombeo_proceso>")
add_dependencies(prueba_indexador_proceso bombeo_proceso)
