# cmake -DBUILD_DIR=... -DSOURCE=... -DWORK=... -DNAME=<package file name>
#       -P CheckPackage.cmake
# cpack's .zip unpacks to one folder holding exactly the program, its two
# pictures, the README, the licence, the news and the notices of the
# third-party software inside the program.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${WORK} WORKING_DIRECTORY ${BUILD_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/${NAME}.zip)
  message(FATAL_ERROR "cpack made no ${NAME}.zip:\n${out}")
endif()
file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK}/${NAME}.zip
                WORKING_DIRECTORY ${WORK}/unpacked RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${NAME}.zip")
endif()
file(GLOB_RECURSE entries RELATIVE ${WORK}/unpacked ${WORK}/unpacked/*)
list(SORT entries)
set(expected ${NAME}/LICENSE ${NAME}/NEWS.md ${NAME}/README.md ${NAME}/THIRD-PARTY-NOTICES.txt
             ${NAME}/bkg1.bmp ${NAME}/op00.bmp ${NAME}/titlescreen.exe)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "${NAME}.zip holds\n  ${entries}\nexpected\n  ${expected}")
endif()
foreach(pair "${BUILD_DIR}/app/titlescreen.exe|titlescreen.exe"
             "${SOURCE}/packaging/windows/THIRD-PARTY-NOTICES.txt|THIRD-PARTY-NOTICES.txt"
             "${BUILD_DIR}/samples/bkg1.bmp|bkg1.bmp" "${BUILD_DIR}/samples/op00.bmp|op00.bmp")
  string(REPLACE "|" ";" files "${pair}")
  list(GET files 0 built)
  list(GET files 1 packed)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${built}
                          ${WORK}/unpacked/${NAME}/${packed} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${packed} in the package is not the build's ${built}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
