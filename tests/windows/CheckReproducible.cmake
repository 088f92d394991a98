# cmake -DSOURCE=<project> -DBUILD_DIR=<this build> -DWORK=<scratch folder>
#       -DTOOLCHAIN=... -DPREFIX_PATH=... -DHOST_TOOLS=... -DGENERATOR=...
#       -DNAME=<package file name> -P CheckReproducible.cmake
# A second Windows build of the same source in another folder, with the same
# SDL (the one built once for this build folder) and SOURCE_DATE_EPOCH set,
# makes the same titlescreen.exe and the same .zip as this build. Neither
# program file names the folder it was built in, nor SDL's: a build in any
# folder makes the same bytes, SDL's own build included.
set(epoch 1766016000) # 2025-12-18, any fixed time will do
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(second ${WORK}/elsewhere/build)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

run("configuring the second build"
    ${CMAKE_COMMAND} -S ${SOURCE} -B ${second} -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${PREFIX_PATH}
    -DTITLESCREEN_HOST_TOOLS=${HOST_TOOLS} -DBUILD_TESTING=OFF -DTITLESCREEN_BENCH=OFF)
run("the second build" ${CMAKE_COMMAND} --build ${second} -j4)

foreach(build first second)
  if(build STREQUAL first)
    set(dir ${BUILD_DIR})
  else()
    set(dir ${second})
  endif()
  run("cpack in ${dir}" ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
      ${CMAKE_CPACK_COMMAND} -G ZIP -B ${WORK}/${build} WORKING_DIRECTORY ${dir})
  set(${build}_exe ${dir}/app/titlescreen.exe)
  set(${build}_zip ${WORK}/${build}/${NAME}.zip)
endforeach()

foreach(kind exe zip)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${first_${kind}} ${second_${kind}}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "the second build's ${kind} differs from this one's:\n"
                        "  ${first_${kind}}\n  ${second_${kind}}")
  endif()
endforeach()

file(READ ${first_exe} exe HEX)
foreach(folder ${SOURCE} ${BUILD_DIR} ${second})
  string(HEX "${folder}" hex)
  string(FIND "${exe}" "${hex}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "titlescreen.exe names the folder ${folder}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
