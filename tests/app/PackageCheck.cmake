# Builds the Debian package from this build folder with CPack, checks it with lintian (no errors, no
# warnings), and runs the packed program from the unpacked package.
# Expects BUILD_DIR, WORK_DIR, VERSION, LINTIAN, DPKG_DEB, DPKG.
cmake_minimum_required(VERSION 3.25)

function(fail text)
    message(FATAL_ERROR "${text}")
endfunction()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(JOIN " " command ${ARGN})
    if(NOT rc EQUAL 0)
        fail("${command} failed (${rc}):\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
    set(run_error "${err}" PARENT_SCOPE)
endfunction()

foreach(tool LINTIAN DPKG_DEB DPKG)
    if(NOT EXISTS "${${tool}}")
        fail("${tool} not found; scripts/setup.sh installs lintian and dpkg-dev")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
# The binaries may come from a sanitizer build, where Qt's lasting allocations are no fault of ours.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")

run(${DPKG} --print-architecture)
string(STRIP "${run_output}" arch)
run(${CMAKE_CPACK_COMMAND} -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}")
set(deb "${WORK_DIR}/hourglen_${VERSION}_${arch}.deb")
if(NOT EXISTS "${deb}")
    file(GLOB made "${WORK_DIR}/*.deb")
    fail("no ${deb}; made: ${made}")
endif()

# The control fields.
run(${DPKG_DEB} --field "${deb}" Package Version Architecture Maintainer Depends Description Section)
set(fields "${run_output}")
foreach(expected "Package: hourglen" "Version: ${VERSION}" "Architecture: ${arch}" "Maintainer: [^\n]+<[^@>]+@[^>]+>"
        "Depends: [^\n]*libqt6core6" "Depends: [^\n]*libc6" "Description: [^\n]+\n [^\n]+" "Section: utils")
    if(NOT fields MATCHES "${expected}")
        fail("the control fields lack ${expected}:\n${fields}")
    endif()
endforeach()

# What it installs: everything under /usr.
run(${DPKG_DEB} --contents "${deb}")
set(contents "${run_output}")
foreach(path usr/bin/hourglen usr/bin/hourglen-packet usr/share/applications/com.quillfern.Hourglen.desktop
        usr/share/metainfo/com.quillfern.Hourglen.metainfo.xml usr/share/icons/hicolor/48x48/apps/hourglen.png
        usr/share/icons/hicolor/scalable/apps/hourglen.svg usr/share/doc/hourglen/copyright
        usr/share/doc/hourglen/changelog.gz usr/share/man/man1/hourglen.1.gz usr/share/man/man1/hourglen-packet.1.gz)
    if(NOT contents MATCHES " \\./${path}\n")
        fail("the package lacks /${path}:\n${contents}")
    endif()
endforeach()
if(contents MATCHES " \\./(usr/local|opt|home|etc)/")
    fail("the package installs outside /usr:\n${contents}")
endif()

# lintian: neither errors nor warnings (the manual pages included: groff's complaints are warnings).
execute_process(COMMAND "${LINTIAN}" --no-tag-display-limit "${deb}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
message(STATUS "lintian (${rc}):\n${out}${err}")
if(out MATCHES "(^|\n)[EW]: ")
    fail("lintian reports errors or warnings:\n${out}")
endif()

# The packed program runs from the unpacked package.
set(root "${WORK_DIR}/root")
run(${DPKG_DEB} -x "${deb}" "${root}")
run("${root}/usr/bin/hourglen" --version)
if(NOT run_output STREQUAL "Hourglen ${VERSION}\n")
    fail("the packed hourglen --version printed: ${run_output}")
endif()
file(STRINGS "${root}/usr/share/applications/com.quillfern.Hourglen.desktop" entry)
if(NOT "Exec=/usr/bin/hourglen" IN_LIST entry)
    fail("the packed desktop entry does not start /usr/bin/hourglen:\n${entry}")
endif()

# --list, where the program has it; a program without it would take the argument as ignored and
# start its window, so its help text is asked first.
run("${root}/usr/bin/hourglen" --help)
if(run_output MATCHES "--list")
    run("${root}/usr/bin/hourglen" --list)
    message(STATUS "hourglen --list:\n${run_output}")
else()
    message(STATUS "SKIPPED: hourglen --list: this program has no --list command")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
