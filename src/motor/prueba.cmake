# The agent test of the front end's test chat (lunvare_probar_agente).
add_library(tl_prueba_agente STATIC ${CMAKE_CURRENT_LIST_DIR}/prueba.cpp)
target_include_directories(tl_prueba_agente PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_prueba_agente PUBLIC tl_db plataforma nlohmann_json::nlohmann_json
                      PRIVATE tl_almacen_db tl_motor tl_aislado tl_persona tl_prompt tl_contexto tl_handoff
                              tl_validadores tl_rag_consulta)
