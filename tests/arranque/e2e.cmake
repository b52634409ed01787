# The whole program with a test page built from the front end's data layer: it starts,
# the page migrates the database through the real commands, and quits cleanly. The
# page is bundled by the front end's own bundler, so the target exists only once the
# front end's packages are installed (make test installs them before configuring).
set(tl_vite ${CMAKE_SOURCE_DIR}/ui/node_modules/.bin/vite)
if(EXISTS ${tl_vite})
  set(tl_e2e_dist ${CMAKE_BINARY_DIR}/pagina_e2e)
  file(GLOB_RECURSE tl_e2e_fuentes CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/e2e/*
       ${CMAKE_SOURCE_DIR}/ui/src/datos/*.ts ${CMAKE_SOURCE_DIR}/ui/src/migraciones/*.ts)
  add_custom_command(
    OUTPUT ${tl_e2e_dist}/index.html
    COMMAND ${tl_vite} build ${CMAKE_CURRENT_LIST_DIR}/e2e --outDir ${tl_e2e_dist} --emptyOutDir --base ./
            --logLevel warn
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
    DEPENDS ${tl_e2e_fuentes}
    COMMENT "Página de la prueba completa")
  set(tl_e2e_tabla ${CMAKE_BINARY_DIR}/generado/tl_pagina_e2e.cpp)
  add_custom_command(
    OUTPUT ${tl_e2e_tabla}
    COMMAND generar_activos ${tl_e2e_dist} ${tl_e2e_tabla} descriptor_activos
    DEPENDS generar_activos ${tl_e2e_dist}/index.html
    VERBATIM)
  set_source_files_properties(${tl_e2e_tabla} PROPERTIES COMPILE_OPTIONS "-Wno-overlength-strings")
  # The program itself with the test page's table in place of the embedded front end
  # (an object's definition wins over the archive's).
  add_executable(tovik-lunvare-e2e ${CMAKE_SOURCE_DIR}/src/arranque/main.cpp ${tl_e2e_tabla})
  target_link_libraries(tovik-lunvare-e2e PRIVATE tl_programa)

  tl_prueba(prueba_e2e FUENTES ${CMAKE_CURRENT_LIST_DIR}/e2e_test.cpp
            LIBS plataforma nlohmann_json::nlohmann_json SERIAL)
  target_compile_definitions(prueba_e2e PRIVATE TL_PROGRAMA="$<TARGET_FILE:tovik-lunvare-e2e>")
  add_dependencies(prueba_e2e tovik-lunvare-e2e)
else()
  # Never dropped unseen: without the packages the suite stands as one skipped test,
  # and as a failure under CI.
  add_test(NAME ExtremoAExtremo.SinPaquetesDelFrontEnd
           COMMAND sh -c "echo 'falta ui/node_modules: npm ci en ui/'; case \"$CI\" in ''|false|0) exit 77;; esac; exit 1")
  set_tests_properties(ExtremoAExtremo.SinPaquetesDelFrontEnd PROPERTIES SKIP_RETURN_CODE 77)
endif()
