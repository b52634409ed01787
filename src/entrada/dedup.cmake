# The de-duplicating inbox insert.
add_library(tl_dedup STATIC ${CMAKE_CURRENT_LIST_DIR}/dedup.cpp)
target_include_directories(tl_dedup PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_dedup PUBLIC tl_db tl_inbound tl_clave_evento plataforma)
