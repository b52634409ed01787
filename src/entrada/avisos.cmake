# The seam through which intake tells the front end about new and changed messages.
add_library(tl_avisos INTERFACE)
target_include_directories(tl_avisos INTERFACE ${CMAKE_SOURCE_DIR}/src)
