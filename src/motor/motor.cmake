# The cancel command, the agent's engine CLI and the engine probe.
add_library(tl_motor STATIC ${CMAKE_CURRENT_LIST_DIR}/motor.cpp)
target_include_directories(tl_motor PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_motor PUBLIC tl_db plataforma tl_cola tl_cancelaciones)
