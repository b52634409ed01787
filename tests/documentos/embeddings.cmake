tl_prueba(prueba_embeddings_descarga FUENTES ${CMAKE_CURRENT_LIST_DIR}/embeddings_descarga_test.cpp
          LIBS tl_embeddings tl_canal)
