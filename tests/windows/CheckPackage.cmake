# cmake -DBUILD_DIR=... -DSOURCE=... -DWORK=... -DNAME=<package file name>
#       -DPICTURES=a.bmp|b.bmp -P CheckPackage.cmake
# cpack's .zip unpacks to one folder holding exactly the program, its
# pictures, the README, the licence, the news and the notices of the
# third-party software inside the program.
string(REPLACE "|" ";" pictures "${PICTURES}")
set(package_files LICENSE NEWS.md README.md THIRD-PARTY-NOTICES.txt ${pictures} titlescreen.exe)
include(${CMAKE_CURRENT_LIST_DIR}/../CheckZipPackage.cmake)
set(pairs "${BUILD_DIR}/app/titlescreen.exe|titlescreen.exe"
          "${SOURCE}/packaging/windows/THIRD-PARTY-NOTICES.txt|THIRD-PARTY-NOTICES.txt")
foreach(picture IN LISTS pictures)
  list(APPEND pairs "${BUILD_DIR}/samples/${picture}|${picture}")
endforeach()
foreach(pair IN LISTS pairs)
  string(REPLACE "|" ";" files "${pair}")
  list(GET files 0 built)
  list(GET files 1 packed)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${built}
                          ${WORK}/unpacked/${NAME}/${packed} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${packed} in the package is not the build's ${built}")
  endif()
endforeach()
# The README is the zip's own, not the project's front page.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE}/doc/windows-zip.md
                        ${WORK}/unpacked/${NAME}/README.md RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "README.md in the package is not doc/windows-zip.md")
endif()
file(REMOVE_RECURSE ${WORK})
