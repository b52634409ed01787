# The shared database state, the front end's database commands and the clock.
add_library(tl_almacen_db STATIC ${CMAKE_CURRENT_LIST_DIR}/db.cpp)
target_include_directories(tl_almacen_db PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_almacen_db PUBLIC tl_db tl_reposo)
