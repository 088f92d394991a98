# cmake -DEMULATOR=wine -DTOOLS=<cross tools folder> -DSOURCE=<project>
#       -DBUILT=<build folder> -DWORK=<scratch folder> -DPICTURES=a.bmp|b.bmp
#       -P CompareTools.cmake
# The resource tools built for Windows, run through the emulator, write the
# same bytes as the ones built for this machine wrote into the build.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/samples)
set(runs
    "makefont|${SOURCE}/resources/font.txt|${WORK}/font.dib"
    "makeicon|${SOURCE}/resources/icon.txt|dib|${WORK}/mainicon.dib|ico|${WORK}/titlescreen.ico"
    "embed|${WORK}/EmbeddedResources.cpp|FONT=${WORK}/font.dib|MAINICON=${WORK}/mainicon.dib"
    "makesamples|${WORK}/samples")
foreach(run IN LISTS runs)
  string(REPLACE "|" ";" argv "${run}")
  list(POP_FRONT argv tool)
  execute_process(COMMAND ${EMULATOR} ${TOOLS}/${tool}.exe ${argv} RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${tool}.exe under ${EMULATOR} failed (${rc}): ${err}")
  endif()
endforeach()
set(pairs "font.dib|resources/font.dib" "mainicon.dib|resources/mainicon.dib"
          "titlescreen.ico|resources/titlescreen.ico"
          "EmbeddedResources.cpp|resources/EmbeddedResources.cpp")
string(REPLACE "|" ";" pictures "${PICTURES}")
foreach(picture IN LISTS pictures)
  list(APPEND pairs "samples/${picture}|samples/${picture}")
endforeach()
foreach(pair IN LISTS pairs)
  string(REPLACE "|" ";" files "${pair}")
  list(GET files 0 made)
  list(GET files 1 built)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${made} ${BUILT}/${built}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${made} from the Windows tools differs from the build's ${built}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
