tl_prueba(prueba_embeddings_descarga FUENTES ${CMAKE_CURRENT_LIST_DIR}/embeddings_descarga_test.cpp
          LIBS tl_embeddings)
tl_prueba(prueba_embeddings_sidecar FUENTES ${CMAKE_CURRENT_LIST_DIR}/embeddings_sidecar_test.cpp
          LIBS tl_embeddings)
tl_prueba(prueba_embeddings_real FUENTES ${CMAKE_CURRENT_LIST_DIR}/embeddings_real_test.cpp LIBS tl_embeddings)
