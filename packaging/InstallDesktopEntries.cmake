# Runs at install time: writes the desktop entries with the launcher's
# installed path and installs them. Set by the install code before it:
# QUOL_DESKTOP_LESSONS (name|title|text items), QUOL_DESKTOP_TEMPLATE,
# QUOL_DESKTOP_OUT, QUOL_BINDIR, QUOL_APPLICATIONS_DIR.
set(launcher "${CMAKE_INSTALL_PREFIX}/${QUOL_BINDIR}/quol")
if(launcher MATCHES "[ \t\"]")
  string(REPLACE "\"" "\\\"" launcher "${launcher}")
  set(launcher "\"${launcher}\"")
endif()
# One folder per destination, so that installs into different places may run at once.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(QUOL_DESKTOP_OUT "${QUOL_DESKTOP_OUT}/${destination}")
file(REMOVE_RECURSE "${QUOL_DESKTOP_OUT}")
file(MAKE_DIRECTORY "${QUOL_DESKTOP_OUT}")

set(QUOL_ENTRY_NAME "Quol")
set(QUOL_ENTRY_GENERIC "Lektionen zur Bildverarbeitung")
set(QUOL_ENTRY_COMMENT "Alle Lektionen zur digitalen Bildverarbeitung in einer Liste")
set(QUOL_ENTRY_EXEC "${launcher}")
set(QUOL_ENTRY_ICON "quol")
configure_file("${QUOL_DESKTOP_TEMPLATE}" "${QUOL_DESKTOP_OUT}/quol.desktop" @ONLY)

foreach(entry ${QUOL_DESKTOP_LESSONS})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 title)
  list(GET fields 2 text)
  set(QUOL_ENTRY_NAME "Quol: ${title}")
  set(QUOL_ENTRY_GENERIC "Lektion zur Bildverarbeitung")
  set(QUOL_ENTRY_COMMENT "${text}")
  set(QUOL_ENTRY_EXEC "${launcher} ${name}")
  set(QUOL_ENTRY_ICON "quol-${name}")
  configure_file("${QUOL_DESKTOP_TEMPLATE}" "${QUOL_DESKTOP_OUT}/quol-${name}.desktop" @ONLY)
endforeach()

file(GLOB entries "${QUOL_DESKTOP_OUT}/*.desktop")
file(INSTALL ${entries} DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUOL_APPLICATIONS_DIR}")
