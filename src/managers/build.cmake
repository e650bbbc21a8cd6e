# The tray icon, read through the resource system as "assets/...".
qt_add_resources(App tray_assets
  PREFIX "/"
  BASE ${PROJECT_SOURCE_DIR}
  FILES
    ${PROJECT_SOURCE_DIR}/assets/images/icon/status_1.png)
