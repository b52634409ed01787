# Channel ownership: the link, the epochs, hand-overs and the orphan quarantine.
add_library(tl_propiedad STATIC ${CMAKE_CURRENT_LIST_DIR}/propiedad.cpp)
target_include_directories(tl_propiedad PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_propiedad PUBLIC tl_db PRIVATE tl_clave_evento tl_bitacora)
