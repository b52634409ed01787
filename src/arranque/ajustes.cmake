# Build settings of the shell context and of the page: the outside services the page
# may reach, the maker's sites, the update feed and its signature key, and the maker's
# name. (The front end's build, activos.cmake, reads the same settings: hence the guard.)
include_guard(GLOBAL)

# The three outside services, each a base address the page appends its paths to, and
# the two keys the page sends them. Empty (the default) means "not configured in this
# build": the page says so where it would call the service, sends nothing, and the
# Content-Security-Policy's connect-src names no origin for it. A release build sets an
# HTTPS address for each service it offers, with its key. The tests' program builds
# its own configuration around loopback doubles (tests/e2e), never this one.
set(TL_BASE_AUTENTICACION "" CACHE STRING "Hosted sign-in and REST service (HTTPS base address; empty: not configured)")
set(TL_BASE_API "" CACHE STRING "The maker's API (HTTPS base address; empty: not configured)")
set(TL_BASE_CHAT "" CACHE STRING "The chat-service host (HTTPS base address; empty: not configured)")
# The sign-in service's publishable client key, which the page sends with every call;
# only the publishable form is accepted, so a secret key can never end up in the page.
set(TL_CLAVE_PUBLICABLE "" CACHE STRING "Publishable key of the hosted sign-in service (with TL_BASE_AUTENTICACION)")
# The chat-service host's API key (32 lowercase hex digits), sent by the cloud inbox.
set(TL_CLAVE_API_CHAT "" CACHE STRING "API key of the chat-service host (with TL_BASE_CHAT)")

# A build folder configured before these defaults were empty holds the tests' loopback
# doubles (and the placeholder feed) as its settings: those were never a release's, so
# they are dropped rather than built into the program.
foreach(viejo "TL_BASE_AUTENTICACION=http://127.0.0.1:27801" "TL_BASE_API=http://127.0.0.1:27802"
              "TL_BASE_CHAT=http://127.0.0.1:27803" "TL_CLAVE_PUBLICABLE=sb_publishable_dobleLocalDeDesarrolloSinValor0"
              "TL_CLAVE_API_CHAT=d0b1e000000000000000000000000000"
              "TL_FEED_ACTUALIZACIONES=https://brenu.example/downloads/apps/linux/tovik_lunvare/latest.json")
  string(REPLACE "=" ";" par "${viejo}")
  list(GET par 0 variable)
  list(GET par 1 valor)
  if("${${variable}}" STREQUAL "${valor}")
    set_property(CACHE ${variable} PROPERTY VALUE "")
  endif()
endforeach()

set(TL_SITIO "https://brenu.example" CACHE STRING "The maker's web site, bare domain (HTTPS origin)")
set(TL_SITIO_WWW "https://www.brenu.example" CACHE STRING "The maker's home page on its www sub-domain")
# The update feed (HTTPS). Empty, the default, means no update feed: the update gate
# finds nothing to install and asks nobody.
set(TL_FEED_ACTUALIZACIONES "" CACHE STRING "Update feed (HTTPS address; empty: no update feed)")
# Base64 of the two-line public key text ("Ed", key id, Ed25519 key). The default is a
# development key whose private half was never kept: a release build sets its own.
set(TL_CLAVE_ACTUALIZACIONES "dW50cnVzdGVkIGNvbW1lbnQ6IFRvdmlrIEx1bnZhcmUga2V5IElEIEVFM0FCRDQyMEI3QzMwQTMKUldTak1Id0xRcjA2N2s4QVBrRnRkOHkySk81ZXVUZUpmKzRaTXJ2U2hGekFmay9aNWZSTmtkUzAK" CACHE STRING "Update signature key")
set(TL_ORGANIZACION "Brenu" CACHE STRING "The maker's organisation (package authors)")

if(NOT "${TL_FEED_ACTUALIZACIONES}" STREQUAL "" AND NOT "${TL_FEED_ACTUALIZACIONES}" MATCHES "^https://[^/?#@]+/")
  message(FATAL_ERROR "TL_FEED_ACTUALIZACIONES is not an HTTPS address: ${TL_FEED_ACTUALIZACIONES}")
endif()

# tl_validar_configuracion(<name> <arguments of tl_configuracion>): checks one
# configuration's settings (stopping the configure step with the reason) and sets, in
# the caller's scope, C_<argument> and TL_ORIGEN_AUTENTICACION, TL_ORIGEN_API and
# TL_ORIGEN_CHAT, each a service's origin or empty when it is not configured.
macro(tl_validar_configuracion nombre)
  cmake_parse_arguments(C "LOOPBACK" "AUTENTICACION;API;CHAT;CLAVE_PUBLICABLE;CLAVE_API_CHAT;DIST" "" ${ARGN})
  set(forma "^(https://[^/?#@:]+(:[0-9]+)?)(/[^?#]*)?$")
  if(C_LOOPBACK)
    set(forma "^((https://[^/?#@:]+|http://127\\.0\\.0\\.1)(:[0-9]+)?)(/[^?#]*)?$")
  endif()
  foreach(servicio AUTENTICACION API CHAT)
    set(TL_ORIGEN_${servicio} "")
    if(NOT "${C_${servicio}}" STREQUAL "")
      if(NOT "${C_${servicio}}" MATCHES "${forma}")
        message(FATAL_ERROR "${nombre}: the ${servicio} base address is not an HTTPS base address: ${C_${servicio}}")
      endif()
      set(TL_ORIGEN_${servicio} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # A service and its key go together: one without the other could only fail.
  if(("${C_AUTENTICACION}" STREQUAL "") AND NOT ("${C_CLAVE_PUBLICABLE}" STREQUAL "") OR
     NOT ("${C_AUTENTICACION}" STREQUAL "") AND ("${C_CLAVE_PUBLICABLE}" STREQUAL ""))
    message(FATAL_ERROR "${nombre}: the sign-in service's address and its publishable key are set together or not at all")
  endif()
  if(("${C_CHAT}" STREQUAL "") AND NOT ("${C_CLAVE_API_CHAT}" STREQUAL "") OR
     NOT ("${C_CHAT}" STREQUAL "") AND ("${C_CLAVE_API_CHAT}" STREQUAL ""))
    message(FATAL_ERROR "${nombre}: the chat-service host's address and its API key are set together or not at all")
  endif()
  if(NOT "${C_CLAVE_PUBLICABLE}" STREQUAL "")
    string(LENGTH "${C_CLAVE_PUBLICABLE}" largo)
    if(NOT "${C_CLAVE_PUBLICABLE}" MATCHES "^sb_publishable_[A-Za-z0-9_-]+$" OR NOT largo EQUAL 46)
      message(FATAL_ERROR "${nombre}: the sign-in key is not a publishable key (sb_publishable_ and 31 characters): "
                          "a secret key must never be built into the page")
    endif()
  endif()
  if(NOT "${C_CLAVE_API_CHAT}" STREQUAL "")
    string(LENGTH "${C_CLAVE_API_CHAT}" largo)
    if(NOT "${C_CLAVE_API_CHAT}" MATCHES "^[0-9a-f]+$" OR NOT largo EQUAL 32)
      message(FATAL_ERROR "${nombre}: the chat-service host's API key is not 32 lowercase hexadecimal digits")
    endif()
  endif()
endmacro()

# tl_configuracion(<name> AUTENTICACION <base> API <base> CHAT <base>
#                  CLAVE_PUBLICABLE <key> CLAVE_API_CHAT <key> [LOOPBACK] [DIST <folder>])
# One configuration of the outside services for a program: two object libraries that
# the program links directly, <name>_ajustes (the settings of its shell context, which
# the Content-Security-Policy is made from) and <name>_pagina (its asset table: the
# front end built with the same addresses and keys). Each base is empty (not
# configured) or an HTTPS address; LOOPBACK also admits plain HTTP on 127.0.0.1, which
# only the tests' doubles use. DIST embeds a front end already built instead.
set_property(GLOBAL APPEND PROPERTY JOB_POOLS tl_bundler=1)
function(tl_configuracion nombre)
  tl_validar_configuracion(${nombre} ${ARGN})

  # The shell context's settings.
  set(fuente ${CMAKE_BINARY_DIR}/generado/${nombre}/ajustes.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/src/arranque/ajustes.cpp.in ${fuente} @ONLY)
  add_library(${nombre}_ajustes OBJECT ${fuente})
  target_include_directories(${nombre}_ajustes PUBLIC ${CMAKE_SOURCE_DIR}/src)

  # The page, built with the same services.
  if(NOT "${C_DIST}" STREQUAL "")
    message(STATUS "${nombre}: front end embedded from ${C_DIST}")
    tl_tabla_activos(${nombre}_pagina ${C_DIST} descriptor_activos)
    return()
  endif()
  set(tl_vite ${CMAKE_SOURCE_DIR}/ui/node_modules/.bin/vite)
  if(NOT EXISTS ${tl_vite})
    message(FATAL_ERROR "The front end's packages are not installed (${tl_vite}): run `make build`, "
                        "which installs them, or `npm ci` in ui/.")
  endif()
  set(dist ${CMAKE_BINARY_DIR}/${nombre}-pagina)
  file(GLOB_RECURSE fuentes_ui CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/src/* ${CMAKE_SOURCE_DIR}/ui/public/*)
  list(FILTER fuentes_ui EXCLUDE REGEX "\\.test\\.tsx?$")
  add_custom_command(
    OUTPUT ${dist}/index.html
    COMMAND ${CMAKE_COMMAND} -E env TL_INSTALADOR_MANUAL=${TL_INSTALADOR_MANUAL} TL_SITIO=${TL_SITIO}
            TL_BASE_AUTENTICACION=${C_AUTENTICACION} TL_BASE_API=${C_API} TL_BASE_CHAT=${C_CHAT}
            TL_CLAVE_PUBLICABLE=${C_CLAVE_PUBLICABLE} TL_CLAVE_API_CHAT=${C_CLAVE_API_CHAT}
            ${tl_vite} build --outDir ${dist} --emptyOutDir --logLevel warn
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
    # The guards module is the back end's own, imported by the page as it is.
    DEPENDS ${fuentes_ui} ${CMAKE_SOURCE_DIR}/ui/index.html ${CMAKE_SOURCE_DIR}/ui/vite.config.ts
            ${CMAKE_SOURCE_DIR}/sidecar/guardas.mjs
            ${CMAKE_SOURCE_DIR}/ui/package-lock.json
    COMMENT "Front end (ui/) built by its bundler for ${nombre}"
    # The bundler refuses a second build of the same project while one runs: the pages
    # of the program and of the tests' program are built one after the other.
    JOB_POOL tl_bundler
    VERBATIM)
  tl_tabla_activos(${nombre}_pagina ${dist} descriptor_activos DEPENDE ${dist}/index.html)
endfunction()
