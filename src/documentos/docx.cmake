# The DOCX reader over our own ZIP reading and raw inflate.
add_library(tl_docx STATIC ${CMAKE_CURRENT_LIST_DIR}/docx.cpp ${CMAKE_CURRENT_LIST_DIR}/zip.cpp)
target_include_directories(tl_docx PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_docx PUBLIC tl_extraccion tl_texto_plano plataforma ZLIB::ZLIB)
