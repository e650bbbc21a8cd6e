# The binding reads the IPC library's API header and the hash generated from it.
# The library itself is opened at run time, so App only waits for it to be built.
target_link_libraries(App PUBLIC tandem_api_headers PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(App tandem_api)
