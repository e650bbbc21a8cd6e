# The gallery runs as part of the widget tests.
add_dependencies(test_widgets MARIGOLD-gallery)
# The live theme test walks the gallery's pages.
target_link_libraries(test_widgets PRIVATE marigold_gallery_pages)
