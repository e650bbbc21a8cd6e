# The host tests exercise the host layer in-process and start MARIGOLD itself.
target_link_libraries(${target} PRIVATE MarigoldHost)
add_dependencies(${target} MARIGOLD TesseraCore)
# One test installs the build into a prefix of its own and starts it from there.
target_compile_definitions(${target} PRIVATE MARIGOLD_CMAKE="${CMAKE_COMMAND}")

# The tray tests run MARIGOLD's tray in a process of its own on the test's X server.
add_executable(tray_probe ${CMAKE_CURRENT_SOURCE_DIR}/tray_probe/tray_probe.cpp)
target_link_libraries(tray_probe PRIVATE App)
add_dependencies(${target} tray_probe)
target_compile_definitions(${target} PRIVATE MARIGOLD_TRAY_PROBE="$<TARGET_FILE:tray_probe>")

# An outside AT-SPI client reads and presses the gallery.
add_dependencies(${target} MARIGOLD-gallery)
target_compile_definitions(${target} PRIVATE MARIGOLD_ATSPI_PROBE="${CMAKE_CURRENT_SOURCE_DIR}/host/atspi_probe.py")
