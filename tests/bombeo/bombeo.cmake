tl_prueba(prueba_bombeo FUENTES ${CMAKE_CURRENT_LIST_DIR}/bombeo_test.cpp LIBS tl_bombeo tl_base_migrada)

# A back end reduced to its pump (and, when asked, the turn workers), which the
# end-to-end suites kill and restart.
add_executable(bombeo_proceso ${CMAKE_CURRENT_LIST_DIR}/bombeo_proceso.cpp)
target_link_libraries(bombeo_proceso PRIVATE tl_bombeo tl_obreros tl_indexador)
tl_prueba(prueba_bombeo_proceso FUENTES ${CMAKE_CURRENT_LIST_DIR}/bombeo_proceso_test.cpp
          LIBS tl_almacen_db tl_base_migrada plataforma)
target_compile_definitions(prueba_bombeo_proceso PRIVATE TL_BOMBEO_PROCESO="$<TARGET_FILE:bombeo_proceso>")
add_dependencies(prueba_bombeo_proceso bombeo_proceso)
# Automatic replies through the same process with the turn workers plugged in. Runs
# alone: its kill test starts and kills many children in a few seconds.
tl_prueba(prueba_turnos_proceso FUENTES ${CMAKE_CURRENT_LIST_DIR}/turnos_proceso_test.cpp
          LIBS tl_almacen_db tl_base_migrada plataforma SERIAL)
target_compile_definitions(prueba_turnos_proceso PRIVATE TL_BOMBEO_PROCESO="$<TARGET_FILE:bombeo_proceso>")
add_dependencies(prueba_turnos_proceso bombeo_proceso)
