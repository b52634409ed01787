# Delivery receipts and edits of stored messages.
add_library(tl_actualizacion STATIC ${CMAKE_CURRENT_LIST_DIR}/actualizacion.cpp)
target_include_directories(tl_actualizacion PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_actualizacion PUBLIC tl_db tl_avisos PRIVATE tl_inbound)
