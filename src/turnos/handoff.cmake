# Hand-over of a conversation to a person: the marker, the notice, the opening.
add_library(tl_handoff STATIC ${CMAKE_CURRENT_LIST_DIR}/handoff.cpp)
target_include_directories(tl_handoff PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_handoff PUBLIC tl_db plataforma tl_asentar PRIVATE tl_bitacora)
