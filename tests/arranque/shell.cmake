tl_tabla_activos(tl_pagina_prueba ${CMAKE_CURRENT_LIST_DIR}/pagina_prueba descriptor_pagina_prueba)
tl_prueba(prueba_shell FUENTES ${CMAKE_CURRENT_LIST_DIR}/shell_test.cpp
          LIBS tl_lib_shell tl_lib_activos_embebidos tl_pagina_prueba SERIAL)
target_compile_definitions(prueba_shell PRIVATE TL_ARTEFACTOS="${CMAKE_BINARY_DIR}/artefactos")
