# Lays out the MATLAB release under STAGE/NAME and packs it into OUT, a zip
# (cmake -E tar, so no zip tool is needed): the Linux (LINUXDIR/*.mexa64) and
# Windows (WINDOWSDIR/*.mexw64) plug-ins with their help files and Contents.m,
# jacmex_build.m with the lists and the sources it builds from, the self
# test, the examples, the licence and the install text.
set(root ${STAGE}/${NAME})
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root})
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
endforeach()
# Contents.m, its second line in the form MATLAB's ver reads.
file(READ ${LINUXDIR}/Contents.m contents)
string(TIMESTAMP date "%d-%b-%Y" UTC)
string(REGEX REPLACE "^([^\n]*\n)% Version[^\n]*" "\\1% Version ${VERSION} ${date}" contents "${contents}")
if(NOT contents MATCHES "^[^\n]*\n% Version ${VERSION} ${date}\n")
  message(FATAL_ERROR "Contents.m has no version line for MATLAB's ver")
endif()
file(WRITE ${root}/Contents.m "${contents}")
configure_file(${SOURCE}/package/matlab/INSTALL.txt ${root}/INSTALL.txt @ONLY)
file(COPY ${SOURCE}/jacmex_build.m ${SOURCE}/jacmex_selftest.m ${SOURCE}/help/jacmex_threads.m ${SOURCE}/sources.txt ${SOURCE}/flags.txt
          ${SOURCE}/LICENSE ${SOURCE}/NEWS ${SOURCE}/examples ${SOURCE}/autodiff DESTINATION ${root})
file(COPY ${SOURCE}/help DESTINATION ${root} FILES_MATCHING PATTERN "jac_*.m" PATTERN "jacmex_threads.m")
foreach(dir hostapi core host kernels)
  file(COPY ${SOURCE}/${dir} DESTINATION ${root} FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
endforeach()
file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT} --format=zip ${NAME}
                WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
