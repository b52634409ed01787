tl_prueba(prueba_permisos FUENTES ${CMAKE_CURRENT_LIST_DIR}/permisos_test.cpp LIBS tl_lib_permisos)
