# Landing of inbox rows as contacts, conversations and messages.
add_library(tl_aterrizaje STATIC ${CMAKE_CURRENT_LIST_DIR}/aterrizaje.cpp)
target_include_directories(tl_aterrizaje PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_aterrizaje PUBLIC tl_db tl_inbound tl_dedup tl_avisos tl_bitacora plataforma PRIVATE tl_propiedad)
