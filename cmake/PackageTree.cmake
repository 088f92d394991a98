# Run by CPack on the staged tree before each package is made (see
# cmake/Windows.cmake and packaging/Debian.cmake), after the install.
# - Every staged folder is made 0755: the install asks for that mode, but
#   mkdir takes the umask off it, so under umask 077 the folders would be
#   0700 (the files get their modes set, and keep them).
# - When SOURCE_DATE_EPOCH is set, every staged file and folder gets that
#   time, so that the .deb, the .tar.gz and the .zip record the same times in
#   every build of the same source, as the reproducible-builds convention
#   asks.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${root}/*")
list(APPEND staged "${root}")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${epoch}")
endif()
find_program(TOUCH touch REQUIRED)
foreach(path IN LISTS staged)
  execute_process(COMMAND ${TOUCH} -h -d @${epoch} "${path}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot set the time of ${path}")
  endif()
endforeach()
