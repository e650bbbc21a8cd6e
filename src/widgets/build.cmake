# The UI kit's pictures, read through the resource system as "assets/...".
qt_add_resources(App widget_assets
  PREFIX "/"
  BASE ${PROJECT_SOURCE_DIR}
  FILES
    ${PROJECT_SOURCE_DIR}/assets/images/empty/data.svg
    ${PROJECT_SOURCE_DIR}/assets/images/empty/script.svg
    ${PROJECT_SOURCE_DIR}/assets/images/empty/rule.svg)
