# The turn loop of one conversation: claim, settle wait, generation, cover, drain.
add_library(tl_atender STATIC ${CMAKE_CURRENT_LIST_DIR}/atender.cpp)
target_include_directories(tl_atender PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_atender PUBLIC tl_db plataforma tl_orden tl_cancelaciones PRIVATE tl_asentar)
