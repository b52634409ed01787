find_package(CURL REQUIRED)
add_library(tl_lib_actualizador STATIC ${CMAKE_CURRENT_LIST_DIR}/actualizador.cpp)
target_include_directories(tl_lib_actualizador PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_actualizador PUBLIC tl_lib_autoactualizacion tl_lib_contexto tl_lib_puente
                                                 plataforma CURL::libcurl)
