# The gallery runs as part of the widget tests.
add_dependencies(test_widgets MARIGOLD-gallery)
