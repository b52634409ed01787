# Container files that cross the command bridge in pieces: the pieces of a save
# gathered until the last, the plain bytes of a read held between its pieces.
add_library(tl_tramos STATIC ${CMAKE_CURRENT_LIST_DIR}/tramos.cpp)
target_include_directories(tl_tramos PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_tramos PUBLIC tl_contenedores plataforma)
