tl_prueba(prueba_despachador FUENTES ${CMAKE_CURRENT_LIST_DIR}/despachador_test.cpp LIBS tl_lib_despachador)
# The page's SQL through the dispatcher: hostile statements on a database the page
# migrated, and a statement without end beside a landing.
tl_prueba(prueba_sql_pagina FUENTES ${CMAKE_CURRENT_LIST_DIR}/sql_pagina_test.cpp
          LIBS tl_lib_despachador tl_base_migrada tl_aterrizaje tl_dedup tl_aviso)
