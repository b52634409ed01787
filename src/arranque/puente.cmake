# The page script is kept as puente.js and built in as `lib::kGuionPagina`.
set(tl_guion_pagina ${CMAKE_BINARY_DIR}/generado/tl_guion_pagina.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generado)
add_custom_command(
  OUTPUT ${tl_guion_pagina}
  COMMAND generar_activos --texto ${CMAKE_CURRENT_LIST_DIR}/puente.js ${tl_guion_pagina} kGuionPagina
  DEPENDS generar_activos ${CMAKE_CURRENT_LIST_DIR}/puente.js
  COMMENT "Guion de página desde puente.js"
  VERBATIM)
set_source_files_properties(${tl_guion_pagina} PROPERTIES COMPILE_OPTIONS "-Wno-overlength-strings")

add_library(tl_lib_puente STATIC ${CMAKE_CURRENT_LIST_DIR}/puente.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/aplicacion.cpp
                                 ${tl_guion_pagina})
target_include_directories(tl_lib_puente PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_lib_puente PUBLIC tl_lib_permisos tl_lib_argumentos plataforma nlohmann_json::nlohmann_json)
