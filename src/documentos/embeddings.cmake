# The embeddings: the model download, the sidecar slot and its reader thread.
#
# Build settings of the model download: the hub's host, the repository of the int8
# ONNX export of bge-m3, and the published SHA-256 of each of its three files (the
# sizes are fixed in the table of embeddings_descarga.cpp). The download refuses a row
# whose digest is not set ("huella no fijada en esta compilación"), so no unchecked
# file is ever used; every row of this build has its digest.
set(TL_MODELO_HOST "huggingface.co" CACHE STRING "Model hub host the embedding model is downloaded from")
set(TL_MODELO_REPOSITORIO "Xenova/bge-m3" CACHE STRING "Model hub repository of the int8 ONNX export of bge-m3")
tl_huella_fijada(TL_MODELO_SHA256_ONNX "e5b42096865cef734247dd8c7a44e35d305b70ba0c3736758065e1cad50f6453"
                 "SHA-256 of modelo.onnx (onnx/sentence_transformers_int8.onnx, 568599071 bytes)")
tl_huella_fijada(TL_MODELO_SHA256_TOKENIZER "6710678b12670bc442b99edc952c4d996ae309a7020c1fa0096dd245c2faf790"
                 "SHA-256 of tokenizer.json (17082821 bytes)")
tl_huella_fijada(TL_MODELO_SHA256_CONFIG_TOKENIZER "7e4c1cc848840aeccdd763458c18dd525eb0f795c992e00ebe9c28554e7db2d4"
                 "SHA-256 of tokenizer_config.json (1173 bytes)")

configure_file(${CMAKE_CURRENT_LIST_DIR}/embeddings_ajustes.h.in ${CMAKE_BINARY_DIR}/generado/documentos/embeddings_ajustes.h
               @ONLY)

add_library(tl_embeddings STATIC ${CMAKE_CURRENT_LIST_DIR}/embeddings.cpp ${CMAKE_CURRENT_LIST_DIR}/embeddings_descarga.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/embeddings_sidecar.cpp)
target_include_directories(tl_embeddings PUBLIC ${CMAKE_SOURCE_DIR}/src PRIVATE ${CMAKE_BINARY_DIR}/generado)
target_link_libraries(tl_embeddings PUBLIC plataforma tl_bitacora OpenSSL::Crypto Threads::Threads)
