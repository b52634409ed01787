# The digests a default build pins, of the model download and of the OCR language data.
tl_prueba(prueba_huellas_fijadas FUENTES ${CMAKE_CURRENT_LIST_DIR}/huellas_fijadas_test.cpp
          LIBS tl_embeddings tl_ocr_idioma)
