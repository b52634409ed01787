# The media store (incoming parked media, inbox rows) and the loan folder prestamo.
add_library(tl_medio STATIC ${CMAKE_CURRENT_LIST_DIR}/medio.cpp)
target_include_directories(tl_medio PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_medio PUBLIC tl_contenedores tl_reposo tl_db OpenSSL::Crypto)
