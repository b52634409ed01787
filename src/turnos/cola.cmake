# The turn queue, its seeding and the turn workers.
add_library(tl_cola STATIC ${CMAKE_CURRENT_LIST_DIR}/cola.cpp)
target_include_directories(tl_cola PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_cola PUBLIC tl_db plataforma tl_orden tl_bitacora Threads::Threads)
