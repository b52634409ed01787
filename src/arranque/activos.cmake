# The asset table: its library, the build-time generator, and the table of the front
# end built into the program.
#
# The front end (ui/) is built by its own bundler, with the program's configuration of
# the outside services (ajustes.cmake), whenever one of its sources changes, and that
# folder is what the program embeds. TL_FRONTEND_DIST names another, already built
# folder to embed instead.
add_library(tl_lib_activos STATIC ${CMAKE_CURRENT_LIST_DIR}/activos.cpp)
target_include_directories(tl_lib_activos PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_activos PUBLIC plataforma OpenSSL::Crypto ZLIB::ZLIB)

add_executable(generar_activos ${CMAKE_CURRENT_LIST_DIR}/generar_activos.cpp)
target_link_libraries(generar_activos PRIVATE tl_lib_activos)

# tl_tabla_activos(<target> <folder> <function> [DEPENDE <file>]): an object library
# whose one function `lib::<function>()` describes the table generated from <folder>.
# A program links the one table it embeds directly (the function has the same name in
# every table of the front end).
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
  add_library(${objetivo} OBJECT ${salida})
  # The generated file is long string literals and nothing else.
  set_source_files_properties(${salida} PROPERTIES COMPILE_OPTIONS "-Wno-overlength-strings")
  target_link_libraries(${objetivo} PUBLIC tl_lib_activos)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/ajustes.cmake)
set(TL_FRONTEND_DIST "" CACHE PATH "Front-end build folder to embed (empty: ui/ built by its bundler)")
# The signed installer the update gate offers when an update fails (a front-end setting).
set(TL_INSTALADOR_MANUAL "https://brenu.example/downloads/apps/linux/tovik_lunvare/Tovik_Lunvare_latest_amd64.deb"
    CACHE STRING "Manual installer's address")

# The program's own configuration, from the build settings: tl_propia_ajustes (the
# shell context's settings) and tl_propia_pagina (the page built with them).
tl_configuracion(tl_propia AUTENTICACION "${TL_BASE_AUTENTICACION}" API "${TL_BASE_API}" CHAT "${TL_BASE_CHAT}"
                 CLAVE_PUBLICABLE "${TL_CLAVE_PUBLICABLE}" CLAVE_API_CHAT "${TL_CLAVE_API_CHAT}"
                 DIST "${TL_FRONTEND_DIST}")
