# Installs a build and checks that the program, its pictures, its desktop
# entry, metainfo, icons, manual page and documents land where a desktop and
# a packager look for them, and that the desktop entry and the manual page
# name the folders of the prefix that the install was given.
#   -DBUILD_DIR=...   the build to install
#   -DPREFIX=...      the prefix the files are expected under
#   -DBINDIR=... -DDATADIR=... -DDATAROOTDIR=...   the build's folders,
#                     relative to the prefix
#   -DSTANDIN=...     the stand-in for EGL, relative to the prefix (empty in
#                     builds without it), and -DSTANDIN_FROM_BINDIR=... the
#                     path by which the program finds it from its folder
#   -DDOCUMENTS=a|b   the documents installed beside the README, relative
#                     to its folder
#   -DPICTURES=a|b    the pictures installed for the program
#   -DSTAGE=...       install under this DESTDIR (the build's own prefix), or
#   -DAT_PREFIX=ON    install with --prefix PREFIX, no DESTDIR
set(id io.github.titlescreen.titlescreen)
set(command ${CMAKE_COMMAND} --install "${BUILD_DIR}")
if(AT_PREFIX)
  file(REMOVE_RECURSE "${PREFIX}")
  list(APPEND command --prefix "${PREFIX}")
  set(root "${PREFIX}")
else()
  file(REMOVE_RECURSE "${STAGE}")
  set(command ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${command})
  set(root "${STAGE}${PREFIX}")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()

string(REPLACE "|" ";" pictures "${PICTURES}")
list(TRANSFORM pictures PREPEND ${DATADIR}/titlescreen/)
set(expected
    ${BINDIR}/titlescreen
    ${pictures}
    ${DATAROOTDIR}/applications/${id}.desktop
    ${DATAROOTDIR}/metainfo/${id}.metainfo.xml
    ${DATAROOTDIR}/man/man6/titlescreen.6
    ${DATAROOTDIR}/doc/titlescreen/LICENSE
    ${DATAROOTDIR}/doc/titlescreen/NEWS.md
    ${DATAROOTDIR}/doc/titlescreen/README.md)
foreach(size 32 48 64 128 256)
  list(APPEND expected ${DATAROOTDIR}/icons/hicolor/${size}x${size}/apps/titlescreen.png)
endforeach()
if(STANDIN)
  list(APPEND expected ${STANDIN})
endif()
string(REPLACE "|" ";" documents "${DOCUMENTS}")
foreach(document IN LISTS documents)
  list(APPEND expected ${DATAROOTDIR}/doc/titlescreen/${document})
endforeach()
foreach(f IN LISTS expected)
  if(NOT EXISTS "${root}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# Nothing else: in the games layout nothing of the desktop's is under
# share/games, where no desktop looks.
file(GLOB_RECURSE installed RELATIVE "${root}" "${root}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  list(REMOVE_ITEM installed ${expected})
  message(FATAL_ERROR "installed beyond the expected files: ${installed}")
endif()

# The program finds the stand-in from its own folder, as installed, and
# nobody runs it: it is a library, not executable.
if(STANDIN)
  get_filename_component(found "${root}/${BINDIR}/${STANDIN_FROM_BINDIR}" REALPATH)
  get_filename_component(installed "${root}/${STANDIN}" REALPATH)
  if(NOT found STREQUAL installed)
    message(FATAL_ERROR "the program looks for the stand-in at ${found}, installed at ${installed}")
  endif()
  file(READ "${installed}" elf HEX LIMIT 4)
  if(NOT elf STREQUAL "7f454c46")
    message(FATAL_ERROR "the stand-in is no ELF file: ${elf}")
  endif()
  execute_process(COMMAND test -x "${installed}" RESULT_VARIABLE executable)
  if(executable EQUAL 0)
    message(FATAL_ERROR "the stand-in is executable")
  endif()
endif()

function(expect_lines file)
  file(READ "${root}/${file}" text)
  foreach(line IN LISTS ARGN)
    string(FIND "${text}" "${line}\n" at)
    if(at LESS 0)
      message(FATAL_ERROR "${file} lacks the line \"${line}\"")
    endif()
  endforeach()
endfunction()
expect_lines(${DATAROOTDIR}/applications/${id}.desktop "Exec=${PREFIX}/${BINDIR}/titlescreen"
             "Path=${PREFIX}/${DATADIR}/titlescreen" "Icon=titlescreen" "Type=Application")
expect_lines(${DATAROOTDIR}/man/man6/titlescreen.6 "cd ${PREFIX}/${DATADIR}/titlescreen && titlescreen"
             ".I ${PREFIX}/${DATADIR}/titlescreen/")

function(hex32 value out) # big-endian, as PNG writes it
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "0000000" hex "${hex}")
  string(LENGTH "${hex}" n)
  math(EXPR start "${n} - 8")
  string(SUBSTRING "${hex}" ${start} 8 hex)
  set(${out} ${hex} PARENT_SCOPE)
endfunction()
foreach(size 32 48 64 128 256)
  file(READ "${root}/${DATAROOTDIR}/icons/hicolor/${size}x${size}/apps/titlescreen.png" png HEX LIMIT 24)
  hex32(${size} side)
  # The signature, IHDR's length and type, then the width and the height.
  if(NOT png STREQUAL "89504e470d0a1a0a0000000d49484452${side}${side}")
    message(FATAL_ERROR "the ${size}x${size} icon is not a PNG of that size: ${png}")
  endif()
endforeach()

# The files that the install wrote itself are in its manifest, so that what
# removes an install by the manifest removes them too.
file(STRINGS "${BUILD_DIR}/install_manifest.txt" manifest)
foreach(f ${DATAROOTDIR}/applications/${id}.desktop ${DATAROOTDIR}/man/man6/titlescreen.6)
  set(listed "${root}/${f}")
  list(FIND manifest "${listed}" at)
  if(at LESS 0)
    message(FATAL_ERROR "install_manifest.txt lacks ${listed}")
  endif()
endforeach()
