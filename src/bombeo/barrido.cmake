# The inbox sweep and the per-key log throttle of the pump.
add_library(tl_barrido STATIC ${CMAKE_CURRENT_LIST_DIR}/barrido.cpp)
target_include_directories(tl_barrido PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_barrido PUBLIC tl_db plataforma tl_orden tl_salida tl_bitacora)
