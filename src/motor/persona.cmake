# The agent persona (load and render) and the vendor-name filter of every answer.
find_package(ICU REQUIRED COMPONENTS uc)
add_library(tl_persona STATIC ${CMAKE_CURRENT_LIST_DIR}/persona.cpp ${CMAKE_CURRENT_LIST_DIR}/persona_censura.cpp)
target_include_directories(tl_persona PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_persona PUBLIC tl_db plataforma tl_bitacora PRIVATE ICU::uc)
