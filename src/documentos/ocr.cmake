# OCR of scanned pages: its error kinds and texts, languages, the request's pages, and
# the reading of a child's two output pipes.
add_library(tl_ocr STATIC ${CMAKE_CURRENT_LIST_DIR}/ocr.cpp ${CMAKE_CURRENT_LIST_DIR}/ocr_tubos.cpp)
target_include_directories(tl_ocr PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_ocr PUBLIC tl_extraccion plataforma nlohmann_json::nlohmann_json OpenSSL::Crypto)
