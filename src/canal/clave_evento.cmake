# The event key of a journal record.
add_library(tl_clave_evento STATIC ${CMAKE_CURRENT_LIST_DIR}/clave_evento.cpp)
target_include_directories(tl_clave_evento PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_clave_evento PUBLIC plataforma nlohmann_json::nlohmann_json)
