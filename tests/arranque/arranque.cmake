# The whole program as a process: it needs its own key store and, for a good start, a
# display, so it runs alone.
tl_prueba(prueba_arranque FUENTES ${CMAKE_CURRENT_LIST_DIR}/arranque_test.cpp
          LIBS plataforma nlohmann_json::nlohmann_json SERIAL)
target_compile_definitions(prueba_arranque PRIVATE TL_PROGRAMA="$<TARGET_FILE:tovik-lunvare>")
add_dependencies(prueba_arranque tovik-lunvare)
tl_prueba(prueba_al_salir FUENTES ${CMAKE_CURRENT_LIST_DIR}/al_salir_test.cpp LIBS tl_lib_arranque tl_pagina_prueba SERIAL)
