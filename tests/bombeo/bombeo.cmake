tl_prueba(prueba_bombeo FUENTES ${CMAKE_CURRENT_LIST_DIR}/bombeo_test.cpp LIBS tl_bombeo tl_base_migrada)

# A back end reduced to its pump, which the end-to-end suite kills and restarts.
add_executable(bombeo_proceso ${CMAKE_CURRENT_LIST_DIR}/bombeo_proceso.cpp)
target_link_libraries(bombeo_proceso PRIVATE tl_bombeo)
tl_prueba(prueba_bombeo_proceso FUENTES ${CMAKE_CURRENT_LIST_DIR}/bombeo_proceso_test.cpp
          LIBS tl_db_estado tl_base_migrada plataforma)
target_compile_definitions(prueba_bombeo_proceso PRIVATE TL_BOMBEO_PROCESO="$<TARGET_FILE:bombeo_proceso>")
add_dependencies(prueba_bombeo_proceso bombeo_proceso)
