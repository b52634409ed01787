add_library(tl_lib_recarga STATIC ${CMAKE_CURRENT_LIST_DIR}/recarga.cpp)
target_include_directories(tl_lib_recarga PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_recarga PUBLIC tl_db plataforma)
