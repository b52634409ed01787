tl_prueba(prueba_reposo FUENTES ${CMAKE_CURRENT_LIST_DIR}/reposo_test.cpp LIBS tl_reposo)
# The source root, for when TL_RAIZ does not reach the test's environment.
target_compile_definitions(prueba_reposo PRIVATE TL_RAIZ_FUENTES="${CMAKE_SOURCE_DIR}")

# The key store against a real gnome-keyring: each test starts its own session.
tl_prueba(prueba_reposo_llavero FUENTES ${CMAKE_CURRENT_LIST_DIR}/reposo_llavero_test.cpp
          LIBS tl_reposo PkgConfig::TL_LIBSECRET SERIAL)
