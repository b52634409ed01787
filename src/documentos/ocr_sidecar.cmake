# The OCR sidecar run: the request, the child under its deadline, and the answer.
add_library(tl_ocr_sidecar STATIC ${CMAKE_CURRENT_LIST_DIR}/ocr_sidecar.cpp ${CMAKE_CURRENT_LIST_DIR}/ocr_respuesta.cpp)
target_include_directories(tl_ocr_sidecar PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_ocr_sidecar PUBLIC tl_ocr tl_texto_plano plataforma nlohmann_json::nlohmann_json
                      Threads::Threads)
