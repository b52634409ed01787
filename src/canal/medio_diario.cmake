# The journal's media records read into the media store's record.
add_library(tl_medio_diario STATIC ${CMAKE_CURRENT_LIST_DIR}/medio_diario.cpp)
target_include_directories(tl_medio_diario PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_medio_diario PUBLIC tl_medio PRIVATE tl_dedup)
