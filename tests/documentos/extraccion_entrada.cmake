tl_prueba(prueba_extraccion_entrada FUENTES ${CMAKE_CURRENT_LIST_DIR}/extraccion_entrada_test.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/impresos_test.cpp
          LIBS tl_extraccion_entrada ZLIB::ZLIB)
# The extraction entry on one file, for the PDF bench and for looking into a document.
add_executable(extraer ${CMAKE_CURRENT_LIST_DIR}/extraer.cpp)
target_link_libraries(extraer PRIVATE tl_extraccion_entrada)
