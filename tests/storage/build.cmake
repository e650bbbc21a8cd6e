# The keyring tests run the preferences store (and the account tests the token
# store) in a child process inside a session bus of their own (or none), so
# the user's keyring is never touched.
add_executable(storage_keyring_probe ${CMAKE_CURRENT_SOURCE_DIR}/keyring_probe/keyring_probe.cpp)
target_link_libraries(storage_keyring_probe PRIVATE App)
add_dependencies(${target} storage_keyring_probe)
target_compile_definitions(${target} PRIVATE MARIGOLD_KEYRING_PROBE="$<TARGET_FILE:storage_keyring_probe>")

# The backup tests write hostile archives of their own with libzip.
target_link_libraries(${target} PRIVATE libzip::zip)
