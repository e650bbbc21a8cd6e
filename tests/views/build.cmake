# The DNS screen's test reads the final configuration back with yaml-cpp.
target_link_libraries(${target} PRIVATE yaml-cpp)
