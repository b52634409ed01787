# The shared database state, the front end's database commands and the clock.
add_library(tl_almacen_db STATIC ${CMAKE_CURRENT_LIST_DIR}/db.cpp)
target_include_directories(tl_almacen_db PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_almacen_db PUBLIC tl_db tl_reposo)
# The version the front end's migrations end at: one migration a file, numbered from 1.
file(GLOB tl_migraciones_de_la_pagina CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/ui/src/migraciones/[0-9][0-9][0-9]_*.ts)
list(LENGTH tl_migraciones_de_la_pagina tl_version_esquema)
target_compile_definitions(tl_almacen_db PUBLIC TL_VERSION_ESQUEMA=${tl_version_esquema})
