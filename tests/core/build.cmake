# The final configuration is checked by reading it back with yaml-cpp.
target_link_libraries(${target} PRIVATE yaml-cpp)

# A tiny core that connects to the IPC socket and exchanges framed messages.
add_executable(ipc_test_peer ${CMAKE_CURRENT_SOURCE_DIR}/ipc_peer/ipc_peer.cpp)
set_target_properties(ipc_test_peer PROPERTIES AUTOMOC OFF)
target_link_libraries(ipc_test_peer PRIVATE nlohmann_json::nlohmann_json)

# The IPC library as built from another version of its API, to show that the
# binding refuses it.
find_package(Threads REQUIRED)
add_library(tandem_api_stale SHARED ${PROJECT_SOURCE_DIR}/outside/tandem_api/tandem_api.cpp)
target_link_libraries(tandem_api_stale PRIVATE tandem_api_headers Threads::Threads)
target_compile_definitions(tandem_api_stale PRIVATE TANDEM_API_HASH_OVERRIDE=0x5ca1ab1eu)
set_target_properties(tandem_api_stale PROPERTIES AUTOMOC OFF CXX_VISIBILITY_PRESET hidden)

add_dependencies(${target} ipc_test_peer tandem_api_stale)
target_compile_definitions(${target} PRIVATE MARIGOLD_IPC_PEER="$<TARGET_FILE:ipc_test_peer>")
