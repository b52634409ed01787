# The sealed containers documentos and medios, and the bodies of the file commands.
add_library(tl_contenedores STATIC ${CMAKE_CURRENT_LIST_DIR}/contenedores.cpp)
target_include_directories(tl_contenedores PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_contenedores PUBLIC tl_reposo tl_bitacora plataforma nlohmann_json::nlohmann_json)
