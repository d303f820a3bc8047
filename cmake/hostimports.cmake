# Import libraries for the host's libmx.dll and libmex.dll, made from the
# declarations of hostapi/mexapi.h: every function declared there, the mex ones
# from libmex.dll and the mx ones from libmx.dll. The target hostimports
# links a plug-in against both.
find_program(JAC_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
file(STRINGS ${PROJECT_SOURCE_DIR}/hostapi/mexapi.h declarations REGEX "^[A-Za-z].*[ *](mx|mex)[A-Za-z0-9_]+\\(")
set(mxnames "")
set(mexnames "")
foreach(line ${declarations})
  string(REGEX MATCH "(mx|mex)[A-Za-z0-9_]+\\(" name "${line}")
  string(REPLACE "(" "" name "${name}")
  if(name STREQUAL "mexFunction")  # the plug-in's own entry point, not the host's
    continue()
  elseif(name MATCHES "^mex")
    string(APPEND mexnames "${name}\n")
  else()
    string(APPEND mxnames "${name}\n")
  endif()
endforeach()
set(importdir ${CMAKE_BINARY_DIR}/hostimports)
set(importlibs "")
foreach(lib mx mex)
  file(WRITE ${importdir}/lib${lib}.def "LIBRARY lib${lib}.dll\nEXPORTS\n${${lib}names}")
  add_custom_command(OUTPUT ${importdir}/lib${lib}.a
                     COMMAND ${JAC_DLLTOOL} -d ${importdir}/lib${lib}.def -l ${importdir}/lib${lib}.a -D lib${lib}.dll
                     DEPENDS ${PROJECT_SOURCE_DIR}/hostapi/mexapi.h ${importdir}/lib${lib}.def
                     COMMENT "import library for lib${lib}.dll from hostapi/mexapi.h")
  list(APPEND importlibs ${importdir}/lib${lib}.a)
endforeach()
add_custom_target(hostimportlibs DEPENDS ${importlibs})
add_library(hostimports INTERFACE)
target_link_libraries(hostimports INTERFACE ${importlibs})
add_dependencies(hostimports hostimportlibs)
