tl_prueba(prueba_motor FUENTES ${CMAKE_CURRENT_LIST_DIR}/motor_test.cpp LIBS tl_motor tl_cola tl_base_migrada)
# Times child processes and kills process groups: runs alone.
tl_prueba(prueba_cli FUENTES ${CMAKE_CURRENT_LIST_DIR}/cli_test.cpp LIBS tl_cli SERIAL)
tl_prueba(prueba_aislado FUENTES ${CMAKE_CURRENT_LIST_DIR}/aislado_test.cpp LIBS tl_aislado tl_motor)
tl_prueba(prueba_sondeo FUENTES ${CMAKE_CURRENT_LIST_DIR}/sondeo_test.cpp LIBS tl_motor tl_base_migrada)
tl_prueba(prueba_sondeo_fuzz FUENTES ${CMAKE_CURRENT_LIST_DIR}/sondeo_fuzz_test.cpp ${CMAKE_SOURCE_DIR}/fuzz/sondeo_fuzz.cpp
          LIBS tl_motor)
