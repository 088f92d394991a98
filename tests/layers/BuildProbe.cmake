# cmake -DBUILD_DIR=... -DTARGET=... -DHEADER=... -DEXPECT=builds|missing
#       -P BuildProbe.cmake
# Builds one layer probe. "builds": the build must succeed. "missing": it
# must fail because the compiler cannot find HEADER, and for no other
# reason: a probe that fails on anything else (a syntax error, a broken
# build folder) fails this test too.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "builds")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TARGET} does not build:\n${out}")
  endif()
  return()
endif()
if(rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} builds: ${HEADER} is reachable from the framework")
endif()
string(REPLACE "." "\\." header "${HEADER}")
# GCC: "fatal error: X.h: No such file or directory"; Clang: "fatal error:
# 'X.h' file not found".
if(NOT out MATCHES "fatal error: '?${header}'?:? (No such file or directory|file not found)")
  message(FATAL_ERROR "${TARGET} fails, but not for want of ${HEADER}:\n${out}")
endif()
