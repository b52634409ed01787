tl_prueba(prueba_chunking FUENTES ${CMAKE_CURRENT_LIST_DIR}/chunking_test.cpp LIBS tl_chunking)
