# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers of the
# posix thread model (GoogleTest needs std::mutex, which the win32 model
# lacks). Libraries built for the target go into a folder given in
# CMAKE_PREFIX_PATH; it is searched as a root too, or find_package misses it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TITLESCREEN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TITLESCREEN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TITLESCREEN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TITLESCREEN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TITLESCREEN_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# An empty PKG_CONFIG_LIBDIR counts as unset and would find the host's files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TITLESCREEN_MINGW_TRIPLET}/lib/pkgconfig)

# Programs built here run on this machine through Wine when it is there
# (build-time tools, test discovery, the tests).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TITLESCREEN_WINE NAMES wine wine64)
  if(TITLESCREEN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TITLESCREEN_WINE})
  endif()
endif()
