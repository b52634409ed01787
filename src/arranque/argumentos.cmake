# Reading a command's argument map and its values (dispatcher, bridge, test tool).
add_library(tl_lib_argumentos STATIC ${CMAKE_CURRENT_LIST_DIR}/argumentos.cpp)
target_include_directories(tl_lib_argumentos PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_argumentos PUBLIC plataforma nlohmann_json::nlohmann_json)
