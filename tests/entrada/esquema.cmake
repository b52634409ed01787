# The schema's migrations, exported from the front end's sources as JSON for the suites
# that need the real tables (they find the file through TL_MIGRACIONES). Any folder may
# depend on the target; it is declared once.
if(NOT TARGET tl_migraciones_json)
  find_program(TL_NODE node REQUIRED)
  file(GLOB tl_fuentes_migraciones CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/src/migraciones/*.ts)
  set(tl_exportador ${CMAKE_SOURCE_DIR}/ui/scripts/exportar-migraciones.mjs)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/migraciones.json
    COMMAND ${TL_NODE} ${tl_exportador} ${CMAKE_BINARY_DIR}/migraciones.json
    DEPENDS ${tl_fuentes_migraciones} ${tl_exportador}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
    COMMENT "Exporting the schema's migrations for the back-end suites"
    VERBATIM)
  add_custom_target(tl_migraciones_json ALL DEPENDS ${CMAKE_BINARY_DIR}/migraciones.json)
endif()
