# Conversation claims: the process owner token, the start-up rescue, the automatic read.
add_library(tl_orden STATIC ${CMAKE_CURRENT_LIST_DIR}/orden.cpp)
target_include_directories(tl_orden PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_orden PUBLIC tl_db plataforma)
