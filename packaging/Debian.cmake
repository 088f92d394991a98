# The packages of the free desktops' systems, included from the root
# CMakeLists.txt: a .tar.gz of the install, and a .deb with Debian's fields, and the dependencies read from the binary by
# dpkg-shlibdeps (dpkg-dev). Build it from a tree configured for Debian's
# layout, e.g. -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games
# -DCMAKE_INSTALL_DATADIR=share/games.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "titlescreen developers <titlescreen@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# Debian's documents and compressed manual page, in the .deb only; then the
# folders' modes and the times, the same in every build (cmake/PackageTree.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/DebianFiles.cmake
                            ${PROJECT_SOURCE_DIR}/cmake/PackageTree.cmake)
# After the .deb is made: its members' modes, the same whatever the umask
# (packaging/DebianArchive.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/DebianArchive.cmake)
set(CPACK_TITLESCREEN_DEBIAN_DIR ${PROJECT_BINARY_DIR}/packaging/debian)
set(CPACK_TITLESCREEN_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_TITLESCREEN_MANDIR ${CMAKE_INSTALL_MANDIR})
# What is packaged is what cmake --install puts under the configured prefix;
# the desktop entry, written by the install, needs DESTDIR to stage it.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_SET_DESTDIR ON)

# Debian's forms of the licence and the news.
add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)
