# The isolated run of an AI CLI in a throw-away home, and the body of lunvare_motor_generar.
add_library(tl_aislado STATIC ${CMAKE_CURRENT_LIST_DIR}/aislado.cpp)
target_include_directories(tl_aislado PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_aislado PUBLIC tl_cli plataforma nlohmann_json::nlohmann_json)
