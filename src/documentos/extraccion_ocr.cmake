# The extraction with the OCR fallback: the indexer's one call for a document's text.
add_library(tl_extraccion_ocr STATIC ${CMAKE_CURRENT_LIST_DIR}/extraccion_ocr.cpp)
target_include_directories(tl_extraccion_ocr PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_extraccion_ocr PUBLIC tl_extraccion_entrada tl_ocr_idioma tl_ocr_sidecar tl_extraccion)
