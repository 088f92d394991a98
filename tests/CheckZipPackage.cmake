# Included by the package checks run with cmake -P: makes cpack's .zip of
# BUILD_DIR in WORK, unpacks it in WORK/unpacked and fails unless it is one
# folder NAME holding exactly the files named in package_files, whose
# README.md links to nothing outside it.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${WORK} WORKING_DIRECTORY ${BUILD_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/${NAME}.zip)
  message(FATAL_ERROR "cpack made no ${NAME}.zip:\n${out}")
endif()
file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK}/${NAME}.zip
                WORKING_DIRECTORY ${WORK}/unpacked RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${NAME}.zip")
endif()
file(GLOB_RECURSE entries RELATIVE ${WORK}/unpacked ${WORK}/unpacked/*)
list(SORT entries)
set(expected)
foreach(file IN LISTS package_files)
  list(APPEND expected ${NAME}/${file})
endforeach()
list(SORT expected)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "${NAME}.zip holds\n  ${entries}\nexpected\n  ${expected}")
endif()
# The README's links hold in the zip: a link that is neither an address nor
# a place in the README itself names a file the folder carries.
file(READ ${WORK}/unpacked/${NAME}/README.md readme)
string(REGEX MATCHALL "\\]\\([^)]+\\)" links "${readme}")
foreach(link IN LISTS links)
  string(REGEX REPLACE "^\\]\\(([^)#]*).*" "\\1" target "${link}")
  if(target STREQUAL "" OR target MATCHES "^[a-z]+:")
    continue()
  endif()
  if(NOT EXISTS ${WORK}/unpacked/${NAME}/${target})
    message(FATAL_ERROR "README.md in ${NAME}.zip links to ${target}, which the zip lacks")
  endif()
endforeach()
