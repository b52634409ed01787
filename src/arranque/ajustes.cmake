# Build settings of the shell context: the outside origins the page may reach, the
# maker's sites, the update feed and its signature key, and the maker's name.
set(TL_ORIGEN_AUTENTICACION "https://auth.brenu.example" CACHE STRING "Hosted sign-in and REST service (HTTPS origin)")
set(TL_ORIGEN_API "https://api.brenu.example" CACHE STRING "The maker's API (HTTPS origin)")
set(TL_ORIGEN_CHAT "https://chat.brenu.example" CACHE STRING "The chat-service host (HTTPS origin)")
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
