# One turn's reply: engine gate, prompt, isolated run, filter, validators, settle.
add_library(tl_generacion STATIC ${CMAKE_CURRENT_LIST_DIR}/generacion.cpp)
target_include_directories(tl_generacion PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_generacion
  PUBLIC tl_db plataforma tl_cola tl_orden tl_contexto tl_prompt tl_validadores tl_rag_consulta
  PRIVATE tl_almacen_db tl_motor tl_aislado tl_persona tl_handoff tl_asentar tl_bitacora OpenSSL::Crypto)
