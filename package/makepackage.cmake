# Lays out the package tree under STAGE/NAME and packs it into OUT.
set(root ${STAGE}/${NAME})
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/inst ${root}/src)
file(COPY ${STAGE}/DESCRIPTION ${SOURCE}/NEWS ${STAGE}/INDEX ${SOURCE}/package/post_install.m
     DESTINATION ${root})
file(COPY_FILE ${SOURCE}/LICENSE ${root}/COPYING)
foreach(name ${PLUGINS})
  file(COPY ${SOURCE}/help/${name}.m DESTINATION ${root}/inst)
endforeach()
file(COPY ${SOURCE}/help/jacmex_threads.m ${SOURCE}/help/jacmex_notbuilt.m DESTINATION ${root}/inst)
# The forward-mode value type, with the tests in its files.
file(COPY ${SOURCE}/autodiff/ DESTINATION ${root}/inst FILES_MATCHING PATTERN "*.m")
file(COPY ${STAGE}/Makefile ${EXPORTS} DESTINATION ${root}/src)
foreach(dir hostapi core host kernels)
  file(COPY ${SOURCE}/${dir} DESTINATION ${root}/src FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
endforeach()
foreach(name ${PLUGINS})  # the help text of each .oct file
  execute_process(COMMAND ${CMAKE_COMMAND} -DHELP=${SOURCE}/help/${name}.m -DOUT=${root}/src/${name}_help.h
                          -P ${SOURCE}/cmake/helpheader.cmake COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUT} ${NAME} WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
