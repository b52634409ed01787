# The pump thread and cycle, its status file, and the channel commands.
add_library(tl_bombeo STATIC ${CMAKE_CURRENT_LIST_DIR}/bombeo.cpp ${CMAKE_CURRENT_LIST_DIR}/bombeo_comandos.cpp)
target_include_directories(tl_bombeo PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_bombeo PUBLIC tl_canal tl_cliente tl_qr tl_aviso tl_barrido tl_almacen_db tl_medio
                      tl_aterrizaje tl_aterrizaje_diario tl_salida tl_propiedad tl_cola tl_motor tl_bitacora tl_lib_puente plataforma)
