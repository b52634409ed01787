# The channel daemon's life: Node lookup, launch, handshake, pid file, sweep, stop.
add_library(tl_canal STATIC ${CMAKE_CURRENT_LIST_DIR}/canal.cpp)
target_include_directories(tl_canal PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_canal PUBLIC tl_cliente tl_medio tl_reposo tl_bitacora plataforma OpenSSL::Crypto)
