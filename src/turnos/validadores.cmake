# The reply validators: the agent's switched-off guards and one run of validar.mjs per reply.
add_library(tl_validadores STATIC ${CMAKE_CURRENT_LIST_DIR}/validadores.cpp)
target_include_directories(tl_validadores PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_validadores PUBLIC tl_db plataforma PRIVATE tl_cli tl_bitacora)
