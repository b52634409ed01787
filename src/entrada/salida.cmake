# The outbox: enqueue with idempotency keys, dispatch of due rows, guarded transitions.
add_library(tl_salida STATIC ${CMAKE_CURRENT_LIST_DIR}/salida.cpp)
target_include_directories(tl_salida PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_salida PUBLIC tl_db tl_cliente PRIVATE tl_almacen_db tl_medio OpenSSL::Crypto)
