# The journal pass: one batch credited by epoch, applied, acknowledged.
add_library(tl_aterrizaje_diario STATIC ${CMAKE_CURRENT_LIST_DIR}/aterrizaje_diario.cpp)
target_include_directories(tl_aterrizaje_diario PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_aterrizaje_diario PUBLIC tl_db tl_cliente tl_avisos tl_medio tl_actualizacion
                      PRIVATE tl_propiedad tl_cliente tl_dedup tl_inbound tl_salida tl_bitacora tl_almacen_db)
