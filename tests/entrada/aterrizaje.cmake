tl_prueba(prueba_aterrizaje FUENTES ${CMAKE_CURRENT_LIST_DIR}/aterrizaje_test.cpp
          LIBS tl_aterrizaje tl_dedup tl_aviso tl_barrido tl_base_migrada)
# The same on encrypted files: syncs, power cuts (herramientas/disco_durable.h) and a
# landing process of its own killed in the middle of a pass.
add_executable(aterrizar_proceso ${CMAKE_CURRENT_LIST_DIR}/aterrizar_proceso.cpp)
target_link_libraries(aterrizar_proceso PRIVATE tl_aterrizaje tl_barrido tl_aviso tl_db plataforma)
tl_prueba(prueba_aterrizaje_durable FUENTES ${CMAKE_CURRENT_LIST_DIR}/aterrizaje_durable_test.cpp
          LIBS tl_aterrizaje tl_aterrizaje_diario tl_dedup tl_aviso tl_barrido tl_base_migrada tl_db plataforma)
target_compile_definitions(prueba_aterrizaje_durable PRIVATE TL_ATERRIZAR_PROCESO="$<TARGET_FILE:aterrizar_proceso>")
add_dependencies(prueba_aterrizaje_durable aterrizar_proceso)
