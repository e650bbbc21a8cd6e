# The binding reads the IPC library's API header and the hash generated from it.
# The library itself is opened at run time, so App only waits for it to be built.
target_link_libraries(App PUBLIC tandem_api_headers PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(App tandem_api)

# The geo data files the controller copies into the home folder before the core
# starts. The ones in assets/data are small placeholders for the stand-in core.
qt_add_resources(App geo_data
  PREFIX "/"
  BASE ${PROJECT_SOURCE_DIR}
  FILES
    ${PROJECT_SOURCE_DIR}/assets/data/GEOIP.metadb
    ${PROJECT_SOURCE_DIR}/assets/data/GEOIP.dat
    ${PROJECT_SOURCE_DIR}/assets/data/GEOSITE.dat
    ${PROJECT_SOURCE_DIR}/assets/data/ASN.mmdb)
