tl_prueba(prueba_ocr_sidecar FUENTES ${CMAKE_CURRENT_LIST_DIR}/ocr_sidecar_test.cpp LIBS tl_ocr_sidecar)
tl_prueba(prueba_ocr_respuesta_fuzz FUENTES ${CMAKE_CURRENT_LIST_DIR}/ocr_respuesta_fuzz_test.cpp
          ${CMAKE_SOURCE_DIR}/fuzz/ocr_respuesta_fuzz.cpp LIBS tl_ocr_sidecar)
