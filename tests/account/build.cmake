# The account tests talk to the real account_service, and the token store's
# keyring test runs its steps through the keyring probe (tests/storage).
add_dependencies(${target} account_service storage_keyring_probe)
target_compile_definitions(${target} PRIVATE MARIGOLD_KEYRING_PROBE="$<TARGET_FILE:storage_keyring_probe>")
