# The cancel registry, shared by the cancel command and the turn workers.
add_library(tl_cancelaciones STATIC ${CMAKE_CURRENT_LIST_DIR}/cancelaciones.cpp)
target_include_directories(tl_cancelaciones PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_cancelaciones PUBLIC Threads::Threads)
