# The inbound event parser: pure functions over nlohmann JSON values.
add_library(tl_inbound STATIC ${CMAKE_CURRENT_LIST_DIR}/inbound.cpp)
target_include_directories(tl_inbound PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_inbound PUBLIC plataforma nlohmann_json::nlohmann_json)
