tl_tabla_activos(tl_pagina_prueba ${CMAKE_CURRENT_LIST_DIR}/pagina_prueba descriptor_pagina_prueba)
tl_prueba(prueba_shell FUENTES ${CMAKE_CURRENT_LIST_DIR}/shell_test.cpp
          LIBS tl_lib_shell tl_propia_ajustes tl_propia_pagina tl_pagina_prueba SERIAL)
target_compile_definitions(prueba_shell PRIVATE TL_ARTEFACTOS="${CMAKE_BINARY_DIR}/artefactos")

# The program WebDriver starts, and the test that drives it.
find_package(CURL REQUIRED)
add_executable(tl_ventana_prueba ${CMAKE_CURRENT_LIST_DIR}/ventana_prueba.cpp)
target_link_libraries(tl_ventana_prueba PRIVATE tl_lib_shell tl_propia_ajustes tl_pagina_prueba)
target_include_directories(tl_ventana_prueba PRIVATE ${CMAKE_SOURCE_DIR}/tests)
tl_prueba(prueba_webdriver FUENTES ${CMAKE_CURRENT_LIST_DIR}/webdriver_test.cpp
          LIBS CURL::libcurl OpenSSL::Crypto nlohmann_json::nlohmann_json SERIAL)
target_compile_definitions(prueba_webdriver PRIVATE TL_VENTANA_PRUEBA="$<TARGET_FILE:tl_ventana_prueba>")
add_dependencies(prueba_webdriver tl_ventana_prueba)
