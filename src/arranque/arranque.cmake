# The start sequence with its gates and exit steps, and the program itself.
add_library(tl_lib_arranque STATIC ${CMAKE_CURRENT_LIST_DIR}/arranque.cpp)
target_include_directories(tl_lib_arranque PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_arranque PUBLIC tl_lib_despachador tl_lib_sondas tl_lib_shell tl_lib_recarga
                                             tl_lib_instancia tl_bitacora tl_contenedores tl_medio
                                             tl_almacen_db tl_reposo plataforma)

# Everything main.cpp plugs into the start: the program and the tests' program build
# against this one list, each with its own configuration of the outside services and
# the page built with it (tl_configuracion, ajustes.cmake).
add_library(tl_programa INTERFACE)
target_link_libraries(tl_programa INTERFACE tl_lib_arranque tl_bombeo tl_canal tl_embeddings tl_indexador tl_motor tl_obreros)

add_executable(tovik-lunvare ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(tovik-lunvare PRIVATE tl_programa tl_propia_ajustes tl_propia_pagina)
