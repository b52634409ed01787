# The schema's migrations are written once, in ui/src/migraciones (the front end runs
# them). This exports the same statements as JSON to ${CMAKE_BINARY_DIR}/migraciones.json,
# which every suite finds through TL_MIGRACIONES, again whenever a migration changes.
# It needs ui/node_modules (`make` runs `npm ci` in ui/ before building).
# Declared once under the target name tl_migraciones_json, whichever folder comes first;
# any suite may depend on that target.
if(NOT TARGET tl_migraciones_json)
  file(GLOB tl_fuentes_migraciones CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/src/migraciones/*.ts)
  list(FILTER tl_fuentes_migraciones EXCLUDE REGEX "\\.test\\.ts$")
  set(tl_exportador ${CMAKE_SOURCE_DIR}/ui/scripts/exportar-migraciones.mjs)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/migraciones.json
    COMMAND ${TL_NODE} ${tl_exportador} ${CMAKE_BINARY_DIR}/migraciones.json
    DEPENDS ${tl_fuentes_migraciones} ${tl_exportador} ${CMAKE_SOURCE_DIR}/ui/package-lock.json
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
    COMMENT "Exportando las migraciones del esquema a migraciones.json"
    VERBATIM)
  add_custom_target(tl_migraciones_json ALL DEPENDS ${CMAKE_BINARY_DIR}/migraciones.json)
endif()

# A migrated database on a temporary file, for any suite that needs the schema:
# link tl_base_migrada and include "almacen/base_migrada.h".
add_library(tl_base_migrada STATIC ${CMAKE_CURRENT_LIST_DIR}/base_migrada.cpp)
target_include_directories(tl_base_migrada PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tl_base_migrada PUBLIC tl_db)
add_dependencies(tl_base_migrada tl_migraciones_json)

tl_prueba(prueba_esquema
  FUENTES ${CMAKE_CURRENT_LIST_DIR}/esquema_test.cpp ${CMAKE_CURRENT_LIST_DIR}/restricciones_test.cpp
  LIBS tl_base_migrada)
