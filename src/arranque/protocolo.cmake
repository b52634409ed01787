add_library(tl_lib_protocolo STATIC ${CMAKE_CURRENT_LIST_DIR}/protocolo.cpp)
target_include_directories(tl_lib_protocolo PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_protocolo PUBLIC tl_lib_activos plataforma)
