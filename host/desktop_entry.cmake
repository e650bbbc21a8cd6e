# Runs at install time, in two steps (MARIGOLD_ENTRY_STEP).
# write: the desktop entry with the installed program's path in Exec, so the
#   entry works wherever the prefix is, on PATH or not.
#   In: MARIGOLD_ENTRY_IN, MARIGOLD_ENTRY_OUT, MARIGOLD_BINDIR.
# register: desktops find a scheme's handler through the MIME cache of the
#   entry's folder. A package's triggers rebuild it; a direct install does it here.
#   In: MARIGOLD_APPLICATIONS_DIR.
if(MARIGOLD_ENTRY_STEP STREQUAL "write")
  if(IS_ABSOLUTE "${MARIGOLD_BINDIR}")
    set(program "${MARIGOLD_BINDIR}/MARIGOLD")
  else()
    set(program "${CMAKE_INSTALL_PREFIX}/${MARIGOLD_BINDIR}/MARIGOLD")
  endif()
  # In double quotes ", `, $ and \ take a backslash, then the value's own
  # format doubles every backslash; a literal % is doubled for the launcher.
  string(REPLACE [[\]] [[\\]] program "${program}")
  foreach(special [["]] [[`]] [[$]])
    string(REPLACE "${special}" "\\${special}" program "${program}")
  endforeach()
  string(REPLACE [[\]] [[\\]] program "${program}")
  string(REPLACE [[%]] [[%%]] program "${program}")
  file(READ "${MARIGOLD_ENTRY_IN}" entry)
  string(REPLACE "@MARIGOLD_EXEC@" "\"${program}\"" entry "${entry}")
  file(WRITE "${MARIGOLD_ENTRY_OUT}" "${entry}")
elseif(MARIGOLD_ENTRY_STEP STREQUAL "register" AND "$ENV{DESTDIR}" STREQUAL "")
  if(IS_ABSOLUTE "${MARIGOLD_APPLICATIONS_DIR}")
    set(applications "${MARIGOLD_APPLICATIONS_DIR}")
  else()
    set(applications "${CMAKE_INSTALL_PREFIX}/${MARIGOLD_APPLICATIONS_DIR}")
  endif()
  find_program(update_database update-desktop-database)
  if(update_database)
    execute_process(COMMAND "${update_database}" "${applications}")
  else()
    message(STATUS "update-desktop-database is missing: the marigold:// scheme is known once "
                   "the MIME cache of ${applications} is rebuilt")
  endif()
endif()
