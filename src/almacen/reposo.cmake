# The at-rest master key (Secret Service), subkeys, envelopes and the durable replace.
pkg_check_modules(TL_LIBSECRET REQUIRED IMPORTED_TARGET GLOBAL libsecret-1)
add_library(tl_reposo STATIC
  ${CMAKE_CURRENT_LIST_DIR}/reposo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reposo_llavero.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reposo_retenida.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reposo_atomico.cpp)
target_include_directories(tl_reposo PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_reposo PUBLIC plataforma OpenSSL::Crypto PRIVATE PkgConfig::TL_LIBSECRET)
