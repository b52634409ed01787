add_library(tl_lib_permisos STATIC ${CMAKE_CURRENT_LIST_DIR}/permisos.cpp)
target_include_directories(tl_lib_permisos PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_permisos PUBLIC plataforma nlohmann_json::nlohmann_json)
