tl_prueba(prueba_qr FUENTES ${CMAKE_CURRENT_LIST_DIR}/qr_test.cpp LIBS tl_qr)
