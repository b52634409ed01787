# The document indexer: its passes, its loop and the once-per-process thread.
add_library(tl_indexador STATIC ${CMAKE_CURRENT_LIST_DIR}/indexador.cpp)
target_include_directories(tl_indexador PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_indexador PUBLIC tl_rag tl_chunking tl_extraccion_ocr tl_embeddings tl_contenedores tl_almacen_db
                      tl_bitacora tl_reposo tl_db
                      plataforma Threads::Threads)
