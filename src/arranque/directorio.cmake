# The application data folder: its path and its safe creation.
add_library(tl_lib_directorio STATIC ${CMAKE_CURRENT_LIST_DIR}/directorio.cpp)
target_include_directories(tl_lib_directorio PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_directorio PUBLIC plataforma)
