# The request protocol and the journal client of the channel daemon.
add_library(tl_cliente STATIC ${CMAKE_CURRENT_LIST_DIR}/cliente.cpp ${CMAKE_CURRENT_LIST_DIR}/lectura.cpp)
target_include_directories(tl_cliente PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_cliente PUBLIC plataforma tl_qr tl_medio OpenSSL::Crypto nlohmann_json::nlohmann_json PRIVATE tl_clave_evento)
