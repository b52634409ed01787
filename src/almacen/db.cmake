# The shared database state, the front end's database commands and the clock.
add_library(tl_db_estado STATIC ${CMAKE_CURRENT_LIST_DIR}/db.cpp)
target_include_directories(tl_db_estado PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_db_estado PUBLIC tl_db tl_reposo)
