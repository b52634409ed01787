# The event log: redaction, pseudonyms, rotation and the fault hook.
add_library(tl_bitacora STATIC ${CMAKE_CURRENT_LIST_DIR}/bitacora.cpp)
target_include_directories(tl_bitacora PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_bitacora PUBLIC plataforma OpenSSL::Crypto)
