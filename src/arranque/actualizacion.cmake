# The target name carries the folder's prefix: src/entrada has a module of the same name.
add_library(tl_lib_actualizacion STATIC ${CMAKE_CURRENT_LIST_DIR}/actualizacion.cpp)
target_include_directories(tl_lib_actualizacion PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_actualizacion PUBLIC plataforma OpenSSL::Crypto)
