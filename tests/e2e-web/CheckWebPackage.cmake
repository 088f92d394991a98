# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK=... -DNAME=<package file name>
#       -DPICTURES=a.bmp|b.bmp -P CheckWebPackage.cmake
# cpack's .zip of the web build unpacks to one folder that a web host serves
# as it is: the page (also as index.html), its .js and .wasm, the page's own
# script and style sheet, its icon, the pictures it fetches, the README for a
# web host (doc/web-host.md), the licence and the news.
string(REPLACE "|" ";" pictures "${PICTURES}")
set(package_files LICENSE NEWS.md README.md index.html titlescreen-page.js titlescreen.css
                  titlescreen.html titlescreen.js titlescreen.png titlescreen.wasm ${pictures})
include(${CMAKE_CURRENT_LIST_DIR}/../CheckZipPackage.cmake)
set(pairs "titlescreen.html|titlescreen.html" "titlescreen.html|index.html"
          "titlescreen.js|titlescreen.js" "titlescreen.wasm|titlescreen.wasm"
          "titlescreen.png|titlescreen.png" "titlescreen-page.js|titlescreen-page.js"
          "titlescreen.css|titlescreen.css")
foreach(picture IN LISTS pictures)
  list(APPEND pairs "${picture}|${picture}")
endforeach()
foreach(pair IN LISTS pairs)
  string(REPLACE "|" ";" files "${pair}")
  list(GET files 0 built)
  list(GET files 1 packed)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILD_DIR}/app/${built}
                          ${WORK}/unpacked/${NAME}/${packed} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${packed} in the package is not the build's app/${built}")
  endif()
endforeach()
# The README is the web host's, not the project's front page.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE_DIR}/doc/web-host.md
                        ${WORK}/unpacked/${NAME}/README.md RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "README.md in the package is not doc/web-host.md")
endif()
# The page names its script and its icon by paths relative to its own folder.
file(READ ${WORK}/unpacked/${NAME}/titlescreen.html page)
if(NOT page MATCHES "src=\"titlescreen.js\"")
  message(FATAL_ERROR "the page does not load titlescreen.js from its own folder")
endif()
if(NOT page MATCHES "<link rel=\"icon\"[^>]* href=\"titlescreen.png\"")
  message(FATAL_ERROR "the page does not take its icon from titlescreen.png in its own folder")
endif()
if(NOT page MATCHES "<script src=\"titlescreen-page.js\"></script>"
   OR NOT page MATCHES "<link rel=\"stylesheet\" href=\"titlescreen.css\">")
  message(FATAL_ERROR "the page does not take its script and style sheet from its own folder")
endif()
# Nothing inline, which a host's Content-Security-Policy may forbid: every
# script has a src, and no style element, style attribute or on... handler.
string(REGEX MATCHALL "<script[^>]*>" scripts "${page}")
foreach(script IN LISTS scripts)
  if(NOT script MATCHES " src=\"")
    message(FATAL_ERROR "the page has an inline script: ${script}")
  endif()
endforeach()
if(page MATCHES "<style|[ \n]style=|[ \n]on[a-z]+=|javascript:")
  message(FATAL_ERROR "the page has an inline style or event handler: ${CMAKE_MATCH_0}")
endif()
file(REMOVE_RECURSE ${WORK})
