# The action tests talk to the real account service and start the stand-in core.
add_dependencies(${target} account_service TesseraCore)
