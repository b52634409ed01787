# The shell context. Its build settings (arranque/ajustes.h) are defined by the one
# configuration each program links (ajustes.cmake), not here.
add_library(tl_lib_contexto STATIC ${CMAKE_CURRENT_LIST_DIR}/contexto.cpp)
target_include_directories(tl_lib_contexto PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_contexto PUBLIC tl_lib_activos tl_lib_permisos plataforma
                                             nlohmann_json::nlohmann_json)
