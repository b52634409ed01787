# The asset table: its library, the build-time generator, and the table of the front
# end built into the program.
#
# TL_FRONTEND_DIST names the front end's build folder to embed. Left empty, the build
# takes ui/dist when it holds an index.html and the provisional page beside this file
# otherwise; the choice is made again whenever ui/dist appears or changes.
add_library(tl_lib_activos STATIC ${CMAKE_CURRENT_LIST_DIR}/activos.cpp)
target_include_directories(tl_lib_activos PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_activos PUBLIC plataforma OpenSSL::Crypto ZLIB::ZLIB)

add_executable(generar_activos ${CMAKE_CURRENT_LIST_DIR}/generar_activos.cpp)
target_link_libraries(generar_activos PRIVATE tl_lib_activos)

# tl_tabla_activos(<target> <folder> <function>): a static library whose one function
# `lib::<function>()` describes the table generated from <folder>.
function(tl_tabla_activos objetivo carpeta funcion)
  file(GLOB_RECURSE archivos CONFIGURE_DEPENDS ${carpeta}/*)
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

set(TL_FRONTEND_DIST "" CACHE PATH "Front-end build folder to embed (empty: ui/dist when built, else a provisional page)")
file(GLOB tl_ui_dist CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/dist/*)
if(TL_FRONTEND_DIST)
  set(tl_carpeta_frontend ${TL_FRONTEND_DIST})
elseif(EXISTS ${CMAKE_SOURCE_DIR}/ui/dist/index.html)
  set(tl_carpeta_frontend ${CMAKE_SOURCE_DIR}/ui/dist)
else()
  set(tl_carpeta_frontend ${CMAKE_CURRENT_LIST_DIR}/pagina_provisional)
endif()
message(STATUS "Front end embedded from ${tl_carpeta_frontend}")
tl_tabla_activos(tl_lib_activos_embebidos ${tl_carpeta_frontend} descriptor_activos)
