# Plain-text decoding and the cleaning of every document's text.
add_library(tl_texto_plano STATIC ${CMAKE_CURRENT_LIST_DIR}/texto_plano.cpp)
target_include_directories(tl_texto_plano PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_texto_plano PUBLIC plataforma)
