# The three turn workers: queue, engine, turn loop, generation.
add_library(tl_obreros STATIC ${CMAKE_CURRENT_LIST_DIR}/obreros.cpp)
target_include_directories(tl_obreros PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_obreros PUBLIC tl_db plataforma tl_cola tl_generacion tl_cancelaciones
                      PRIVATE tl_atender tl_orden tl_almacen_db tl_bitacora Threads::Threads)
