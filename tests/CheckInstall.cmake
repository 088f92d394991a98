# Installs the build into a staging folder with DESTDIR and checks that the
# program, its pictures, its desktop entry and its icon land where a desktop
# looks for them. Run with -DBUILD_DIR=... -DSTAGE=... -DPREFIX=...
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
set(root "${STAGE}${PREFIX}")
foreach(f bin/titlescreen share/titlescreen/bkg1.bmp share/titlescreen/op00.bmp
          share/applications/titlescreen.desktop
          share/icons/hicolor/32x32/apps/titlescreen.png)
  if(NOT EXISTS "${root}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(READ "${root}/share/applications/titlescreen.desktop" entry)
foreach(line "Exec=${PREFIX}/bin/titlescreen" "Path=${PREFIX}/share/titlescreen"
             "Icon=titlescreen" "Type=Application")
  string(FIND "${entry}" "${line}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
file(READ "${root}/share/icons/hicolor/32x32/apps/titlescreen.png" png HEX LIMIT 8)
if(NOT png STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "icon is not a PNG")
endif()
