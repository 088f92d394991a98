# The .deb: Debian's fields, and the dependencies read from the binary by
# dpkg-shlibdeps (dpkg-dev). Build it from a tree configured for Debian's
# layout, e.g. -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games
# -DCMAKE_INSTALL_DATADIR=share/games.
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "titlescreen developers <titlescreen@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_DESCRIPTION
    "A window sized by its background picture, with a small boxed menu\n"
    "drifting over it and bouncing off the edges. The menu's three lines are\n"
    "drawn in the program's own 8 x 8 bitmap font; Up and Down choose one,\n"
    "Enter takes it and Escape quits. The sample pictures it needs are\n"
    "installed with it.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
