add_library(tl_lib_contexto STATIC ${CMAKE_CURRENT_LIST_DIR}/contexto.cpp)
target_include_directories(tl_lib_contexto PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_contexto PUBLIC tl_lib_activos tl_lib_permisos tl_lib_ajustes plataforma
                                             nlohmann_json::nlohmann_json)
