add_executable(bitacora_otra_corrida ${CMAKE_CURRENT_LIST_DIR}/bitacora_otra_corrida.cpp)
target_link_libraries(bitacora_otra_corrida PRIVATE tl_bitacora)
tl_prueba(prueba_bitacora FUENTES ${CMAKE_CURRENT_LIST_DIR}/bitacora_test.cpp LIBS tl_bitacora)
add_dependencies(prueba_bitacora bitacora_otra_corrida)
target_compile_definitions(prueba_bitacora PRIVATE
  TL_OTRA_CORRIDA="$<TARGET_FILE:bitacora_otra_corrida>")
