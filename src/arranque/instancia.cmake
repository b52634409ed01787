# One running program per user: the application id on the session bus and the lock in
# the data folder.
pkg_check_modules(TL_GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_library(tl_lib_instancia STATIC ${CMAKE_CURRENT_LIST_DIR}/instancia.cpp)
target_include_directories(tl_lib_instancia PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_instancia PUBLIC plataforma PkgConfig::TL_GIO)
