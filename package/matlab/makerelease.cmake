# Lays out the MATLAB release under STAGE/jacmex and packs it into OUT, a zip
# (cmake -E tar, so no zip tool is needed): the Linux (LINUXDIR/*.mexa64) and
# Windows (WINDOWSDIR/*.mexw64) plug-ins, stripped of debug data and of the
# symbols only a linker reads (STRIP, binutils', which reads both), with
# their help files and jacmex_notbuilt, which those call, jacmex_threads, the
# value type and Contents.m; jacmex_build.m with the lists and the sources it
# builds from (the value type also as the folder autodiff it copies from),
# the self test, the examples, the licence and the install text. The folder
# is named jacmex, as a MATLAB toolbox's is, so that `ver jacmex` and `help
# jacmex` find it and an upgrade replaces it; the version is in Contents.m
# and in OUT's name.
include(${SOURCE}/cmake/contents.cmake)
set(root ${STAGE}/jacmex)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${root})
set(helpfiles "")
foreach(name ${PLUGINS})
  foreach(file ${LINUXDIR}/${name}.mexa64 ${WINDOWSDIR}/${name}.mexw64)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "the MATLAB release needs ${file}")
    endif()
  endforeach()
  file(COPY ${LINUXDIR}/${name}.mexa64 ${WINDOWSDIR}/${name}.mexw64 ${SOURCE}/help/${name}.m DESTINATION ${root})
  # MATLAB has its libmx and libmex loaded; the build's search path for the
  # stand-in's is no concern of a user's machine.
  file(RPATH_REMOVE FILE ${root}/${name}.mexa64)
  foreach(file ${root}/${name}.mexa64 ${root}/${name}.mexw64)
    execute_process(COMMAND ${STRIP} --strip-all ${file} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  list(APPEND helpfiles ${SOURCE}/help/${name}.m)
endforeach()
# Contents.m, its second line in the form MATLAB's ver reads.
string(TIMESTAMP date "%d-%b-%Y" UTC)
set(PROJECT_VERSION "${VERSION} ${date}")
contentslines(plugins_contents ${helpfiles})
autodifffiles(autodifffiles ${SOURCE}/autodiff)
contentslines(autodiff_contents ${autodifffiles})
contentslines(tools_contents ${SOURCE}/help/jacmex_threads.m ${SOURCE}/jacmex_build.m ${SOURCE}/jacmex_selftest.m)
configure_file(${SOURCE}/help/Contents.m.in ${root}/Contents.m @ONLY)
set(PROJECT_VERSION ${VERSION})
configure_file(${SOURCE}/package/matlab/INSTALL.txt ${root}/INSTALL.txt @ONLY)
file(COPY ${SOURCE}/jacmex_build.m ${SOURCE}/jacmex_selftest.m ${SOURCE}/help/jacmex_threads.m
          ${SOURCE}/help/jacmex_notbuilt.m ${SOURCE}/sources.txt
          ${SOURCE}/flags.txt ${SOURCE}/plugins.txt ${SOURCE}/LICENSE ${SOURCE}/NEWS ${SOURCE}/examples ${SOURCE}/autodiff
     DESTINATION ${root})
file(COPY ${SOURCE}/autodiff/ DESTINATION ${root} FILES_MATCHING PATTERN "*.m")
file(COPY ${SOURCE}/help DESTINATION ${root} FILES_MATCHING PATTERN "jac_*.m" PATTERN "jacmex_threads.m"
     PATTERN "jacmex_notbuilt.m")
foreach(dir hostapi core host kernels)
  file(COPY ${SOURCE}/${dir} DESTINATION ${root} FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
endforeach()
file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT} --format=zip jacmex
                WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
