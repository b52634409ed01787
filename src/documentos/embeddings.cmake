# The embeddings sidecar slot and the model download guard.
add_library(tl_embeddings STATIC ${CMAKE_CURRENT_LIST_DIR}/embeddings.cpp)
target_include_directories(tl_embeddings PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_embeddings PUBLIC plataforma Threads::Threads)
