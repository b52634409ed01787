# Every kind of child the back end starts ends with the program: a helper starts one of
# each through the program's launchers and is then killed.
add_executable(hijos_ayudante ${CMAKE_CURRENT_LIST_DIR}/hijos_ayudante.cpp)
target_link_libraries(hijos_ayudante PRIVATE tl_cli tl_ocr_sidecar tl_embeddings)
tl_prueba(prueba_hijos FUENTES ${CMAKE_CURRENT_LIST_DIR}/hijos_test.cpp LIBS plataforma)
target_compile_definitions(prueba_hijos PRIVATE TL_AYUDANTE_HIJOS="$<TARGET_FILE:hijos_ayudante>")
add_dependencies(prueba_hijos hijos_ayudante)
