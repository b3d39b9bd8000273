# Runs at install time (install(CODE) in CMakeLists.txt): writes the desktop entry for the prefix
# the tree is actually installed to (`cmake --install --prefix`, DESTDIR), not the one configured.
# In: KAVELO_ENTRY_TEMPLATE, KAVELO_ENTRY_WORK_DIR, KAVELO_BINDIR, KAVELO_DATADIR (relative or
# absolute install folders).
foreach(folder BINDIR DATADIR)
    if(IS_ABSOLUTE "${KAVELO_${folder}}")
        set(full_${folder} "${KAVELO_${folder}}")
    else()
        set(full_${folder} "${CMAKE_INSTALL_PREFIX}/${KAVELO_${folder}}")
    endif()
endforeach()
# By name where the launcher lands on the usual PATH, by path elsewhere.
if(full_BINDIR STREQUAL "/usr/bin" OR full_BINDIR STREQUAL "/usr/local/bin")
    set(KAVELO_LAUNCHER_EXEC kavelo)
else()
    set(KAVELO_LAUNCHER_EXEC "${full_BINDIR}/kavelo")
    if(KAVELO_LAUNCHER_EXEC MATCHES "[ \t\"'\\\\$`%]")
        message(FATAL_ERROR "The desktop entry cannot name ${KAVELO_LAUNCHER_EXEC}: install to a folder without spaces or quotes")
    endif()
endif()
configure_file("${KAVELO_ENTRY_TEMPLATE}" "${KAVELO_ENTRY_WORK_DIR}/app.kavelo.Kavelo.desktop" @ONLY)
file(INSTALL "${KAVELO_ENTRY_WORK_DIR}/app.kavelo.Kavelo.desktop" DESTINATION "${full_DATADIR}/applications")
