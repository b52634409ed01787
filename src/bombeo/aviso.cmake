# The notifier through which intake tells the front end about new and changed messages.
add_library(tl_aviso STATIC ${CMAKE_CURRENT_LIST_DIR}/aviso.cpp)
target_include_directories(tl_aviso PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tl_aviso PUBLIC tl_avisos plataforma nlohmann_json::nlohmann_json)
