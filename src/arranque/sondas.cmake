# The start-up record, its probes, the heartbeat child and the report.
add_library(tl_lib_sondas STATIC ${CMAKE_CURRENT_LIST_DIR}/sondas.cpp)
target_include_directories(tl_lib_sondas PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_sondas PUBLIC plataforma nlohmann_json::nlohmann_json)
