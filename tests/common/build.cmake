# The YAML writer is checked by reading its output back with yaml-cpp.
target_link_libraries(${target} PRIVATE yaml-cpp)
