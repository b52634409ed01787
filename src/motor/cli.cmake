# The runner of the engine's outside CLIs, its path gate and the body of lunvare_cli_ejecutar.
add_library(tl_cli STATIC ${CMAKE_CURRENT_LIST_DIR}/cli.cpp)
target_include_directories(tl_cli PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_cli PUBLIC plataforma nlohmann_json::nlohmann_json)
