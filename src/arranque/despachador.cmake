# The dispatcher of the application's commands, the blocking pool of the async ones,
# and the file commands' bodies with their pieces.
add_library(tl_lib_despachador STATIC ${CMAKE_CURRENT_LIST_DIR}/despachador.cpp ${CMAKE_CURRENT_LIST_DIR}/ordenes_archivos.cpp)
target_include_directories(tl_lib_despachador PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_despachador PUBLIC tl_lib_argumentos tl_lib_sondas tl_lib_puente tl_almacen_db tl_contenedores tl_tramos tl_cli tl_aislado tl_prueba_agente plataforma
                                                nlohmann_json::nlohmann_json)
