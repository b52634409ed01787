# The self-update's signature check and install (src/entrada/actualizacion is the
# receipts and edits of stored messages).
add_library(tl_lib_autoactualizacion STATIC ${CMAKE_CURRENT_LIST_DIR}/autoactualizacion.cpp)
target_include_directories(tl_lib_autoactualizacion PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_autoactualizacion PUBLIC plataforma OpenSSL::Crypto)
