# The whole program with its real front end: it starts, the page reports it has drawn
# (e1a_ui_ready.json), everything it made in the data folder is the user's alone, and
# after quitting no heartbeat or channel daemon of this run is left.
tl_prueba(prueba_e2e FUENTES ${CMAKE_CURRENT_LIST_DIR}/e2e_test.cpp
          LIBS plataforma nlohmann_json::nlohmann_json SERIAL)
target_compile_definitions(prueba_e2e PRIVATE TL_PROGRAMA="$<TARGET_FILE:tovik-lunvare>")
add_dependencies(prueba_e2e tovik-lunvare)
