# The host tests exercise the host layer in-process and start MARIGOLD itself.
target_link_libraries(${target} PRIVATE MarigoldHost)
add_dependencies(${target} MARIGOLD TesseraCore)
