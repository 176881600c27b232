# Run by `cmake --install`: writes the desktop entry with the installed program's full path, quoted
# by the program's own rule (platform/DesktopEntry), which the autostart entry follows as well.
# Expects DESKTOP_IN, DESKTOP_OUT, BINDIR (relative to CMAKE_INSTALL_PREFIX, or absolute) and
# ENTRY_TOOL (the hourglen_desktopentry program).
set(bindir "${BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
    set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
# The tool may come from a sanitizer build, where Qt's lasting allocations are no fault of ours.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 "${ENTRY_TOOL}" "${DESKTOP_IN}" "${DESKTOP_OUT}" "${bindir}/hourglen"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The desktop entry ${DESKTOP_OUT} was not written (${rc}): ${err}")
endif()
