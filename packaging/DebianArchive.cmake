# Run by CPack after each package is made, before it is copied out and its
# checksum written (see Debian.cmake). A .deb is an ar archive of three
# members, debian-binary, control.tar.gz and data.tar.gz, and CPack's DEB
# generator records in each member's header the mode of the file that it
# wrote for it, which is 0666 less the umask of whoever runs cpack: 0644
# under umask 022, 0600 under 077, 0664 under 002. So the same build made
# different .deb files for different packagers. Each member's mode is made
# 0644 here, as dpkg-deb writes it; nothing else in the archive changes.
#
# An ar header is 60 bytes of text: name (16), time (12), owner (6), group
# (6), mode (8, octal), size (10, decimal) and a 2-byte end; a member's data
# follows it, padded to an even length. The archive starts with "!<arch>\n".
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(DD dd REQUIRED)
find_program(PRINTF printf REQUIRED)
set(mode_field "100644  ")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" length)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is no ar archive")
  endif()
  set(at 8)
  while(at LESS length)
    file(READ "${package}" header OFFSET ${at} LIMIT 60)
    string(LENGTH "${header}" header_length)
    string(SUBSTRING "${header}" 58 2 end)
    if(NOT header_length EQUAL 60 OR NOT end STREQUAL "`\n")
      message(FATAL_ERROR "${package}: no member header at byte ${at}")
    endif()
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no member size at byte ${at}")
    endif()
    if(NOT mode STREQUAL mode_field)
      math(EXPR mode_at "${at} + 40")
      execute_process(COMMAND ${PRINTF} "%s" "${mode_field}"
                      COMMAND ${DD} "of=${package}" bs=1 count=8 seek=${mode_at} conv=notrunc
                              status=none
                      RESULTS_VARIABLE rc)
      if(NOT rc STREQUAL "0;0")
        message(FATAL_ERROR "${package}: cannot write the mode of the member at byte ${at}")
      endif()
    endif()
    math(EXPR at "${at} + 60 + ${size} + ${size} % 2")
  endwhile()
  if(NOT at EQUAL length)
    message(FATAL_ERROR "${package}: the last member runs past the end")
  endif()
endforeach()
