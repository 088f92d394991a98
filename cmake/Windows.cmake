# The Windows build's own settings, all of them: included from the root
# CMakeLists.txt when the target is Windows, before the folders are read.
#   - one program file that needs only Windows' own DLLs (static linking);
#   - a GUI program with its icon, manifest and version information;
#   - the install as one folder, and the package a .zip of it, with the
#     notices of what the program file carries inside;
#   - the same bytes from every build of the same source (no time stamp).
# What stays elsewhere is what any cross build needs: the build-time tools
# built for the build machine (tools/), and the test folders that are left
# out because their tests use POSIX (tests/).

# --- Static linking ---------------------------------------------------------
# The C++ runtime, winpthreads and SDL go inside titlescreen.exe. Its symbols
# are left out at link time, so the package holds the very file the build
# made. The build-time tools built for Windows (the test that runs them under
# Wine) take zlib's static library for the same reason.
add_link_options(-static $<$<CONFIG:Release,MinSizeRel>:-s>)
set(ZLIB_USE_STATIC_LIBS ON)

# --- Reproducible program file ----------------------------------------------
# The linker writes no time stamp into the PE header (the field is 0); the
# source and build folders are mapped away in the root CMakeLists.txt, and
# SDL's by scripts/build-windows.sh.
add_link_options(-Wl,--no-insert-timestamp)

# --- Install layout ---------------------------------------------------------
# Unpacked anywhere as one folder: the program with its pictures beside it,
# which is the working folder a double click gives it. The manual page and
# the free desktops' files (desktop entry, metainfo, icon theme) have no
# place on Windows.
set(CMAKE_INSTALL_BINDIR .)
set(CMAKE_INSTALL_DOCDIR .)
set(TITLESCREEN_SAMPLES_DESTINATION .)
set(TITLESCREEN_DESKTOP_FILES OFF)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY-NOTICES.txt DESTINATION .)

# --- The package: a .zip ----------------------------------------------------
# One folder: titlescreen.exe, bkg1.bmp, op00.bmp, the README, the licence,
# the news and the third-party notices.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64)
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageTree.cmake)

# --- The program's resources ------------------------------------------------
# The icon file (16 to 256 pixels, see tools/makeicon.cpp), the manifest and
# the version information, compiled into titlescreen.exe by windres.
set(TITLESCREEN_ICO ${PROJECT_BINARY_DIR}/resources/titlescreen.ico)
set(TITLESCREEN_MANIFEST ${PROJECT_BINARY_DIR}/app/titlescreen.manifest)
set(TITLESCREEN_RC ${PROJECT_BINARY_DIR}/app/titlescreen.rc)

# FILEVERSION takes four numbers, the manifest four dotted ones.
set(version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
                  ${PROJECT_VERSION_TWEAK})
list(TRANSFORM version_parts REPLACE "^$" "0")
list(LENGTH version_parts count)
while(count LESS 4)
  list(APPEND version_parts 0)
  math(EXPR count "${count} + 1")
endwhile()
string(REPLACE ";" "," TITLESCREEN_VERSION_COMMAS "${version_parts}")
string(REPLACE ";" "." TITLESCREEN_VERSION_DOTS "${version_parts}")
unset(version_parts)
unset(count)

# Run once the folders are read, when the program's target and the tools
# exist: the program becomes a GUI program (no console beside the window)
# with the resources above.
function(titlescreen_windows_program)
  configure_file(${PROJECT_SOURCE_DIR}/resources/titlescreen.manifest.in ${TITLESCREEN_MANIFEST}
                 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/app/titlescreen.rc.in ${TITLESCREEN_RC} @ONLY)
  add_custom_command(
    OUTPUT ${TITLESCREEN_ICO}
    COMMAND ${TITLESCREEN_RUN_makeicon} ${PROJECT_SOURCE_DIR}/resources/icon.txt ico
            ${TITLESCREEN_ICO}
    DEPENDS ${TITLESCREEN_RUN_makeicon} ${PROJECT_SOURCE_DIR}/resources/icon.txt
    COMMENT "Drawing the program file's icon"
    VERBATIM)
  add_custom_target(titlescreen_icon DEPENDS ${TITLESCREEN_ICO})
  target_sources(titlescreen PRIVATE ${TITLESCREEN_RC})
  set_source_files_properties(${TITLESCREEN_RC} TARGET_DIRECTORY titlescreen
                              PROPERTIES OBJECT_DEPENDS "${TITLESCREEN_ICO};${TITLESCREEN_MANIFEST}")
  set_target_properties(titlescreen PROPERTIES WIN32_EXECUTABLE ON)
  add_dependencies(titlescreen titlescreen_icon)
endfunction()
cmake_language(DEFER CALL titlescreen_windows_program)
