# The asset table: its library, the build-time generator, and the table of the front
# end built into the program.
#
# The front end (ui/) is built by its own bundler into <build>/ui-dist whenever one of
# its sources changes, and that folder is what the program embeds. TL_FRONTEND_DIST
# names another, already built folder to embed instead.
add_library(tl_lib_activos STATIC ${CMAKE_CURRENT_LIST_DIR}/activos.cpp)
target_include_directories(tl_lib_activos PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_activos PUBLIC plataforma OpenSSL::Crypto ZLIB::ZLIB)

add_executable(generar_activos ${CMAKE_CURRENT_LIST_DIR}/generar_activos.cpp)
target_link_libraries(generar_activos PRIVATE tl_lib_activos)

# tl_tabla_activos(<target> <folder> <function> [DEPENDE <file>]): a static library
# whose one function `lib::<function>()` describes the table generated from <folder>.
# The table is made again when a file of <folder> changes, or, for a folder that is
# itself built, when <file> (the step that builds it) is newer.
function(tl_tabla_activos objetivo carpeta funcion)
  cmake_parse_arguments(T "" "DEPENDE" "" ${ARGN})
  if(T_DEPENDE)
    set(archivos ${T_DEPENDE})
  else()
    file(GLOB_RECURSE archivos CONFIGURE_DEPENDS ${carpeta}/*)
  endif()
  set(salida ${CMAKE_BINARY_DIR}/generado/${objetivo}.cpp)
  add_custom_command(
    OUTPUT ${salida}
    COMMAND generar_activos ${carpeta} ${salida} ${funcion}
    DEPENDS generar_activos ${archivos}
    COMMENT "Tabla de activos ${objetivo} desde ${carpeta}"
    VERBATIM)
  add_library(${objetivo} STATIC ${salida})
  # The generated file is long string literals and nothing else.
  set_source_files_properties(${salida} PROPERTIES COMPILE_OPTIONS "-Wno-overlength-strings")
  target_link_libraries(${objetivo} PUBLIC tl_lib_activos)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/ajustes.cmake)
set(TL_FRONTEND_DIST "" CACHE PATH "Front-end build folder to embed (empty: ui/ built by its bundler)")
# The signed installer the update gate offers when an update fails (a front-end setting).
set(TL_INSTALADOR_MANUAL "https://brenu.example/downloads/apps/linux/tovik_lunvare/Tovik_Lunvare_latest_amd64.deb"
    CACHE STRING "Manual installer's address")
if(TL_FRONTEND_DIST)
  message(STATUS "Front end embedded from ${TL_FRONTEND_DIST}")
  tl_tabla_activos(tl_lib_activos_embebidos ${TL_FRONTEND_DIST} descriptor_activos)
else()
  set(tl_vite ${CMAKE_SOURCE_DIR}/ui/node_modules/.bin/vite)
  if(NOT EXISTS ${tl_vite})
    message(FATAL_ERROR "The front end's packages are not installed (${tl_vite}): run `make build`, "
                        "which installs them, or `npm ci` in ui/.")
  endif()
  set(tl_ui_dist ${CMAKE_BINARY_DIR}/ui-dist)
  file(GLOB_RECURSE tl_ui_fuentes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/src/* ${CMAKE_SOURCE_DIR}/ui/public/*)
  list(FILTER tl_ui_fuentes EXCLUDE REGEX "\\.test\\.tsx?$")
  add_custom_command(
    OUTPUT ${tl_ui_dist}/index.html
    COMMAND ${CMAKE_COMMAND} -E env TL_INSTALADOR_MANUAL=${TL_INSTALADOR_MANUAL}
            TL_BASE_AUTENTICACION=${TL_BASE_AUTENTICACION} TL_BASE_API=${TL_BASE_API}
            TL_BASE_CHAT=${TL_BASE_CHAT} TL_CLAVE_PUBLICABLE=${TL_CLAVE_PUBLICABLE} TL_SITIO=${TL_SITIO}
            TL_CLAVE_API_CHAT=${TL_CLAVE_API_CHAT}
            ${tl_vite} build --outDir ${tl_ui_dist} --emptyOutDir --logLevel warn
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
    # The guards module is the back end's own, imported by the page as it is.
    DEPENDS ${tl_ui_fuentes} ${CMAKE_SOURCE_DIR}/ui/index.html ${CMAKE_SOURCE_DIR}/ui/vite.config.ts
            ${CMAKE_SOURCE_DIR}/sidecar/guardas.mjs
            ${CMAKE_SOURCE_DIR}/ui/package-lock.json
    COMMENT "Front end (ui/) built by its bundler"
    VERBATIM)
  tl_tabla_activos(tl_lib_activos_embebidos ${tl_ui_dist} descriptor_activos DEPENDE ${tl_ui_dist}/index.html)
endif()
