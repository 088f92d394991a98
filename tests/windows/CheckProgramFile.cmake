# cmake -DEXE=titlescreen.exe -DICO=titlescreen.ico -DVERSION=1.0
#       -DOBJDUMP=... -DWINDRES=... -P CheckProgramFile.cmake
# The Windows program file: a GUI program that needs no DLL of its own
# beside it, carrying the icon "MAINICON" and the project's version.
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()
if(NOT headers MATCHES "Subsystem[\t ]+00000002")
  message(FATAL_ERROR "not built for the GUI subsystem (Windows would open a console beside it)")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "no imported DLLs found in ${EXE}")
endif()
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${line}")
  # The runtimes that a MinGW build would otherwise need beside the program.
  if(dll MATCHES "^(lib|SDL)" OR dll MATCHES "(gcc|stdc\\+\\+|pthread)")
    message(FATAL_ERROR "${EXE} needs ${dll}, which Windows does not have")
  endif()
endforeach()

set(res ${CMAKE_CURRENT_BINARY_DIR}/titlescreen-check.res)
execute_process(COMMAND ${WINDRES} -J coff -i ${EXE} -O rc OUTPUT_VARIABLE script RESULT_VARIABLE rc1)
execute_process(COMMAND ${WINDRES} -J coff -i ${EXE} -O res -o ${res} RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "${WINDRES} cannot read the resources of ${EXE}")
endif()
if(NOT script MATCHES "\"MAINICON\" 14 /\\* RT_GROUP_ICON \\*/")
  message(FATAL_ERROR "no icon group \"MAINICON\" in ${EXE}")
endif()
# The icon image is the icon file's, after its 22-byte directory.
file(READ ${ICO} ico HEX)
string(SUBSTRING "${ico}" 44 -1 image)
file(READ ${res} resources HEX)
string(FIND "${resources}" "${image}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the icon in ${EXE} is not the one drawn in icon.txt")
endif()
string(REPLACE "." ", " commas "${VERSION}")
if(NOT script MATCHES "FILEVERSION ${commas}"
   OR NOT script MATCHES "VALUE \"ProductVersion\", \"${VERSION}\""
   OR NOT script MATCHES "VALUE \"OriginalFilename\", \"titlescreen.exe\"")
  message(FATAL_ERROR "the version resource does not give version ${VERSION}:\n${script}")
endif()
file(REMOVE ${res})
