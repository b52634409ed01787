# Conversation claims, the automatic read, the burst of waiting customer rows and its
# cover by the answering turn.
add_library(tl_orden STATIC ${CMAKE_CURRENT_LIST_DIR}/orden.cpp ${CMAKE_CURRENT_LIST_DIR}/orden_rafaga.cpp)
target_include_directories(tl_orden PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_orden PUBLIC tl_db plataforma PRIVATE tl_inbound)
