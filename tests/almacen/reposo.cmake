tl_prueba(prueba_reposo FUENTES ${CMAKE_CURRENT_LIST_DIR}/reposo_test.cpp LIBS tl_reposo)

# The key store against a real gnome-keyring: each test starts its own session.
tl_prueba(prueba_reposo_llavero FUENTES ${CMAKE_CURRENT_LIST_DIR}/reposo_llavero_test.cpp
          LIBS tl_reposo PkgConfig::TL_LIBSECRET)
