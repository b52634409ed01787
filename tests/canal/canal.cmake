# Starts and kills daemons: runs alone.
tl_prueba(prueba_canal FUENTES ${CMAKE_CURRENT_LIST_DIR}/canal_test.cpp LIBS tl_canal SERIAL)
target_compile_definitions(prueba_canal PRIVATE TL_RAIZ_FUENTES="${CMAKE_SOURCE_DIR}")
