# Settling a turn's reply: the message, its outbox row and the conversation's bump.
add_library(tl_asentar STATIC ${CMAKE_CURRENT_LIST_DIR}/asentar.cpp)
target_include_directories(tl_asentar PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_asentar PUBLIC tl_db plataforma PRIVATE tl_orden tl_salida)
