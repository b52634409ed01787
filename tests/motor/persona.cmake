tl_prueba(prueba_persona FUENTES ${CMAKE_CURRENT_LIST_DIR}/persona_test.cpp ${CMAKE_CURRENT_LIST_DIR}/persona_censura_test.cpp
          LIBS tl_persona tl_bitacora tl_base_migrada)
find_package(ICU REQUIRED COMPONENTS uc)
tl_prueba(prueba_persona_fuzz FUENTES ${CMAKE_CURRENT_LIST_DIR}/persona_censura_fuzz_test.cpp
          ${CMAKE_SOURCE_DIR}/fuzz/persona_censura_fuzz.cpp LIBS tl_persona ICU::uc)
