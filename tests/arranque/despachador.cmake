tl_prueba(prueba_despachador FUENTES ${CMAKE_CURRENT_LIST_DIR}/despachador_test.cpp LIBS tl_lib_despachador)
# The page's SQL through the dispatcher: hostile statements on a database the page
# migrated, and a statement without end beside a landing (minutes under the
# sanitizers: among the first to start).
tl_prueba(prueba_sql_pagina LARGA FUENTES ${CMAKE_CURRENT_LIST_DIR}/sql_pagina_test.cpp
          LIBS tl_lib_despachador tl_base_migrada tl_aterrizaje tl_dedup tl_aviso)
# What the largest replies and a big file save take in memory through the dispatcher.
tl_prueba(prueba_memoria_respuesta FUENTES ${CMAKE_CURRENT_LIST_DIR}/memoria_respuesta_test.cpp
          LIBS tl_lib_despachador tl_almacen_db tl_reposo)
# The file commands' bodies over the real containers, with a fixed key.
tl_prueba(prueba_ordenes_archivos FUENTES ${CMAKE_CURRENT_LIST_DIR}/ordenes_archivos_test.cpp LIBS tl_lib_despachador)
