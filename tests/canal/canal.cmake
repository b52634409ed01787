# Starts and kills daemons, each test only those of its own folder.
tl_prueba(prueba_canal FUENTES ${CMAKE_CURRENT_LIST_DIR}/canal_test.cpp LIBS tl_canal)
target_compile_definitions(prueba_canal PRIVATE TL_RAIZ_FUENTES="${CMAKE_SOURCE_DIR}")
