# Run by CPack on the staged tree before each package is made (see
# Debian.cmake). For the .deb: the copyright file instead of LICENSE, the
# changelog as changelog.gz and the manual page compressed, all with gzip -9n
# as Debian's policy asks. The other packages keep the tree as installed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(GZIP gzip REQUIRED)

function(relative_to_prefix dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CPACK_PACKAGING_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# The files written here are 0644 like the install's, whatever the umask.
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
function(gzip_to source target)
  execute_process(COMMAND ${GZIP} -9nc "${source}" OUTPUT_FILE "${target}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${source}: ${rc}")
  endif()
  file(CHMOD "${target}" PERMISSIONS ${readable})
endfunction()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
relative_to_prefix("${CPACK_TITLESCREEN_DOCDIR}" docdir)
relative_to_prefix("${CPACK_TITLESCREEN_MANDIR}" mandir)
set(docdir "${root}${docdir}")
set(man6 "${root}${mandir}/man6")

file(REMOVE "${docdir}/LICENSE")
file(COPY "${CPACK_TITLESCREEN_DEBIAN_DIR}/copyright" DESTINATION "${docdir}"
     FILE_PERMISSIONS ${readable})
gzip_to("${CPACK_TITLESCREEN_DEBIAN_DIR}/changelog" "${docdir}/changelog.gz")
file(GLOB pages "${man6}/*.6")
foreach(page IN LISTS pages)
  gzip_to("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()
