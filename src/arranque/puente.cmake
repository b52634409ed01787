add_library(tl_lib_puente STATIC ${CMAKE_CURRENT_LIST_DIR}/puente.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/aplicacion.cpp)
target_include_directories(tl_lib_puente PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_puente PUBLIC tl_lib_permisos tl_lib_argumentos plataforma nlohmann_json::nlohmann_json)
