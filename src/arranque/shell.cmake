pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
add_library(tl_lib_shell STATIC ${CMAKE_CURRENT_LIST_DIR}/shell.cpp)
target_include_directories(tl_lib_shell PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_shell PUBLIC tl_lib_contexto tl_lib_puente tl_lib_protocolo tl_lib_actualizador plataforma
                                          PkgConfig::WEBKIT)
