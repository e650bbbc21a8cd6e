# Message tables live at the top of the repository (translators edit them there) and
# are built into the library; the accessor's members are generated from the English one.
set(MARIGOLD_L10N_TABLES_DIR ${PROJECT_SOURCE_DIR}/l10n)
set(MARIGOLD_L10N_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(MARIGOLD_L10N_OUT ${MARIGOLD_L10N_GENERATED_DIR}/l10n)
file(MAKE_DIRECTORY ${MARIGOLD_L10N_OUT})

add_custom_command(
  OUTPUT ${MARIGOLD_L10N_OUT}/app_localizations_members.inc ${MARIGOLD_L10N_OUT}/app_localizations_members.cpp
  COMMAND ${CMAKE_COMMAND} -DEN_JSON=${MARIGOLD_L10N_TABLES_DIR}/en.json -DOUT_DIR=${MARIGOLD_L10N_OUT}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/l10n/generate_accessor.cmake
  DEPENDS ${MARIGOLD_L10N_TABLES_DIR}/en.json ${CMAKE_CURRENT_SOURCE_DIR}/l10n/generate_accessor.cmake
  COMMENT "Generating the message accessor"
  VERBATIM)
target_sources(App PRIVATE
  ${MARIGOLD_L10N_OUT}/app_localizations_members.inc ${MARIGOLD_L10N_OUT}/app_localizations_members.cpp)
target_include_directories(App PUBLIC ${MARIGOLD_L10N_GENERATED_DIR})

qt_add_resources(App marigold_l10n_tables
  PREFIX /l10n
  BASE ${MARIGOLD_L10N_TABLES_DIR}
  FILES ${MARIGOLD_L10N_TABLES_DIR}/en.json ${MARIGOLD_L10N_TABLES_DIR}/ja.json
        ${MARIGOLD_L10N_TABLES_DIR}/ru.json ${MARIGOLD_L10N_TABLES_DIR}/zh_CN.json)
