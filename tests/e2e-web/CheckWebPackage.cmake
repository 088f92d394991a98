# cmake -DBUILD_DIR=... -DWORK=... -DNAME=<package file name> -P CheckWebPackage.cmake
# cpack's .zip of the web build unpacks to one folder that a web host serves
# as it is: the page (also as index.html), its .js and .wasm, the two
# pictures it fetches, the README, the licence and the news.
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
set(expected ${NAME}/LICENSE ${NAME}/NEWS.md ${NAME}/README.md ${NAME}/bkg1.bmp
             ${NAME}/index.html ${NAME}/op00.bmp ${NAME}/titlescreen.html ${NAME}/titlescreen.js
             ${NAME}/titlescreen.wasm)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "${NAME}.zip holds\n  ${entries}\nexpected\n  ${expected}")
endif()
foreach(pair "titlescreen.html|titlescreen.html" "titlescreen.html|index.html"
             "titlescreen.js|titlescreen.js" "titlescreen.wasm|titlescreen.wasm"
             "bkg1.bmp|bkg1.bmp" "op00.bmp|op00.bmp")
  string(REPLACE "|" ";" files "${pair}")
  list(GET files 0 built)
  list(GET files 1 packed)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILD_DIR}/app/${built}
                          ${WORK}/unpacked/${NAME}/${packed} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${packed} in the package is not the build's app/${built}")
  endif()
endforeach()
# The page names its script by a path relative to its own folder.
file(READ ${WORK}/unpacked/${NAME}/titlescreen.html page)
if(NOT page MATCHES "src=\"titlescreen.js\"")
  message(FATAL_ERROR "the page does not load titlescreen.js from its own folder")
endif()
file(REMOVE_RECURSE ${WORK})
