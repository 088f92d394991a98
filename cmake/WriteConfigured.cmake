# Run by the install (see InstallConfigured.cmake): the configured folders
# made absolute with the install's prefix, the template written with them.
foreach(dir bindir datadir datarootdir docdir)
  set(path "${configured_${dir}}")
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${CMAKE_INSTALL_PREFIX}/${path}")
  endif()
  string(REGEX REPLACE "//+" "/" ${dir} "${path}")
endforeach()
set(target "${configured_target}")
if(NOT IS_ABSOLUTE "${target}")
  set(target "${CMAKE_INSTALL_PREFIX}/${target}")
endif()
string(REGEX REPLACE "//+" "/" target "$ENV{DESTDIR}${target}")

# The folders that the install makes for it are 0755 and the file 0644,
# whatever the umask.
get_filename_component(dir "${target}" DIRECTORY)
set(missing)
while(NOT EXISTS "${dir}")
  list(PREPEND missing "${dir}")
  get_filename_component(dir "${dir}" DIRECTORY)
endwhile()
foreach(dir IN LISTS missing)
  file(MAKE_DIRECTORY "${dir}")
  file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()

file(READ "${configured_template}" text)
string(CONFIGURE "${text}" text @ONLY)
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${text}")
file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
