#!/usr/bin/env bash
# build_debian_tree.sh SOURCE TREE GENERATOR C-COMPILER C++-COMPILER: a build
# as a Debian package makes it: prefix /usr, the games layout, Debian's
# compiler flags (with every hardening feature) where dpkg-buildflags is
# there, no tests. The install and package tests use it.
. "$(dirname "$0")/lib.sh"
source=$1 tree=$2 generator=$3 cc=$4 cxx=$5
if command -v dpkg-buildflags >/dev/null 2>&1; then
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  # CMake reads no CPPFLAGS; Debian's build tools pass them on like this.
  export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
fi
. "$(dirname "$0")/../../scripts/common.sh"
cmake -S "$source" -B "$tree" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games \
  >/dev/null
cmake --build "$tree" >/dev/null
