# The checks of the outside services' settings (ajustes.cmake), each case a configure
# step of its own (ajustes/casos.cmake).
add_test(NAME AjustesDeLosServicios
         COMMAND ${CMAKE_COMMAND} -DRAIZ=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/ajustes/casos.cmake)
