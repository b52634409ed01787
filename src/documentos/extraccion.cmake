# Document extraction: the results, errors and user texts every reader reports with.
add_library(tl_extraccion STATIC ${CMAKE_CURRENT_LIST_DIR}/extraccion.cpp)
target_include_directories(tl_extraccion PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_extraccion PUBLIC plataforma)
