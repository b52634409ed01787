# The pairing-QR renderer on Debian's libqrencode.
if(NOT TARGET PkgConfig::QRENCODE)
  pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET GLOBAL libqrencode)
endif()
add_library(tl_qr STATIC ${CMAKE_CURRENT_LIST_DIR}/qr.cpp)
target_include_directories(tl_qr PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_qr PUBLIC plataforma PRIVATE PkgConfig::QRENCODE)
