# install_configured(TEMPLATE DESTINATION NAME): at install time, writes the
# template with @bindir@, @datadir@, @datarootdir@ and @docdir@ replaced by the folders
# of the prefix that this install is given (cmake --install --prefix, or the
# configured one), under DESTDIR when that is set. For files that name the
# installed program's folders: the desktop entry, the manual page.
# Other @NAME@ are replaced at configure time.
function(install_configured template destination name)
  # The four folders are defined as themselves, so that configure_file
  # leaves them for the install.
  foreach(dir bindir datadir datarootdir docdir)
    set(${dir} "@${dir}@")
  endforeach()
  set(configured ${CMAKE_CURRENT_BINARY_DIR}/${name}.in)
  configure_file(${template} ${configured} @ONLY)
  install(CODE "
    set(configured_template \"${configured}\")
    set(configured_target \"${destination}/${name}\")
    set(configured_bindir \"${CMAKE_INSTALL_BINDIR}\")
    set(configured_datadir \"${CMAKE_INSTALL_DATADIR}\")
    set(configured_datarootdir \"${CMAKE_INSTALL_DATAROOTDIR}\")
    set(configured_docdir \"${CMAKE_INSTALL_DOCDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/WriteConfigured.cmake\")")
endfunction()
