# Build settings of the shell context: the outside services the page may reach, the
# maker's sites, the update feed and its signature key, and the maker's name.
# (The front end's build, activos.cmake, reads the same settings: hence the guard.)
include_guard(GLOBAL)

# The three outside services, each a base address the page appends its paths to; the
# Content-Security-Policy's connect-src lists their origins. The defaults are the
# loopback doubles the tests run (tests/e2e, ui/pruebas/dobles): a release build sets
# the real addresses. The doubles' ports lie below the kernel's ephemeral range
# (32768-60999), so no outgoing connection of a test running beside them can hold one.
set(TL_BASE_AUTENTICACION "http://127.0.0.1:27801" CACHE STRING "Hosted sign-in and REST service (base address)")
set(TL_BASE_API "http://127.0.0.1:27802" CACHE STRING "The maker's API (base address)")
set(TL_BASE_CHAT "http://127.0.0.1:27803" CACHE STRING "The chat-service host (base address)")
# The sign-in service's publishable client key, which the page sends with every call.
# The default is no real key; only the publishable form is accepted, so a secret key
# can never end up inside the page.
set(TL_CLAVE_PUBLICABLE "sb_publishable_dobleLocalDeDesarrolloSinValor0" CACHE STRING
    "Publishable key of the hosted sign-in service")
string(LENGTH "${TL_CLAVE_PUBLICABLE}" tl_largo_clave)
if(NOT TL_CLAVE_PUBLICABLE MATCHES "^sb_publishable_[A-Za-z0-9_-]+$" OR NOT tl_largo_clave EQUAL 46)
  message(FATAL_ERROR "TL_CLAVE_PUBLICABLE is not a publishable key (sb_publishable_ and 31 characters): "
                      "a secret key must never be built into the page")
endif()
# The chat-service host's API key (32 lowercase hex digits), sent by the cloud inbox
# with every request. The default is no real key; a release build sets the real one.
set(TL_CLAVE_API_CHAT "d0b1e000000000000000000000000000" CACHE STRING "API key of the chat-service host")
if(NOT TL_CLAVE_API_CHAT MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "TL_CLAVE_API_CHAT is not 32 lowercase hexadecimal digits")
endif()
string(LENGTH "${TL_CLAVE_API_CHAT}" tl_largo_clave)
if(NOT tl_largo_clave EQUAL 32)
  message(FATAL_ERROR "TL_CLAVE_API_CHAT is not 32 lowercase hexadecimal digits")
endif()
foreach(servicio AUTENTICACION API CHAT)
  if(NOT TL_BASE_${servicio} MATCHES "^(https?://[^/?#@]+)(/[^?#]*)?$")
    message(FATAL_ERROR "TL_BASE_${servicio} is not an http(s) base address: ${TL_BASE_${servicio}}")
  endif()
  set(TL_ORIGEN_${servicio} "${CMAKE_MATCH_1}")
endforeach()

set(TL_SITIO "https://brenu.example" CACHE STRING "The maker's web site, bare domain (HTTPS origin)")
set(TL_SITIO_WWW "https://www.brenu.example" CACHE STRING "The maker's home page on its www sub-domain")
set(TL_FEED_ACTUALIZACIONES "https://brenu.example/downloads/apps/linux/tovik_lunvare/latest.json" CACHE STRING "Update feed")
# Base64 of the two-line public key text ("Ed", key id, Ed25519 key). The default is a
# development key whose private half was never kept: a release build sets its own.
set(TL_CLAVE_ACTUALIZACIONES "dW50cnVzdGVkIGNvbW1lbnQ6IFRvdmlrIEx1bnZhcmUga2V5IElEIEVFM0FCRDQyMEI3QzMwQTMKUldTak1Id0xRcjA2N2s4QVBrRnRkOHkySk81ZXVUZUpmKzRaTXJ2U2hGekFmay9aNWZSTmtkUzAK" CACHE STRING "Update signature key")
set(TL_ORGANIZACION "Brenu" CACHE STRING "The maker's organisation (package authors)")

configure_file(${CMAKE_CURRENT_LIST_DIR}/ajustes.h.in ${CMAKE_BINARY_DIR}/generado/arranque/ajustes.h @ONLY)
add_library(tl_lib_ajustes INTERFACE)
target_include_directories(tl_lib_ajustes INTERFACE ${CMAKE_BINARY_DIR}/generado)
