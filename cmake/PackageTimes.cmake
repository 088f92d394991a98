# Run by CPack on the staged tree before each package is made (see
# cmake/Windows.cmake and packaging/Debian.cmake). When SOURCE_DATE_EPOCH is
# set, every staged file and folder gets that time, so that the .deb, the
# .tar.gz and the .zip record the same times in every build of the same
# source, as the reproducible-builds convention asks.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${epoch}")
endif()
find_program(TOUCH touch REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(APPEND staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(path IN LISTS staged)
  execute_process(COMMAND ${TOUCH} -h -d @${epoch} "${path}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot set the time of ${path}")
  endif()
endforeach()
