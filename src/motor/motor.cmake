# The cancel command, the agent's engine CLI, and the engine probe with its breaker
# (sondeo.cpp).
add_library(tl_motor STATIC ${CMAKE_CURRENT_LIST_DIR}/motor.cpp ${CMAKE_CURRENT_LIST_DIR}/sondeo.cpp)
target_include_directories(tl_motor PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_motor PUBLIC tl_db tl_almacen_db plataforma tl_cola tl_cancelaciones tl_cli)
