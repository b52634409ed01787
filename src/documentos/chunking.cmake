# Cutting a document's text into chunks.
add_library(tl_chunking STATIC ${CMAKE_CURRENT_LIST_DIR}/chunking.cpp)
target_include_directories(tl_chunking PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_chunking PUBLIC plataforma)
