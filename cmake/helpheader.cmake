# Writes OUT, a header that defines jachelp[], the help text of the help file
# HELP: its first block of comment lines after the function line, each line
# with its leading % taken off, as Octave's help shows a function file's.
# cmake -DHELP=help/jac_matvec.m -DOUT=jac_matvec_help.h -P helpheader.cmake
# The file is cut into lines by hand, not read as a CMake list, in which a
# ';', an unmatched '[' or a trailing '\' would join or split lines; carriage
# returns are dropped. jacmex_build.m writes the same bytes.
file(READ ${HELP} content)
set(text "")
set(started FALSE)
while(NOT content STREQUAL "")
  string(FIND "${content}" "\n" end)
  if(end EQUAL -1)
    set(line "${content}")
    set(content "")
  else()
    string(SUBSTRING "${content}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${content}" ${next} -1 content)
  endif()
  string(REPLACE "\r" "" line "${line}")
  if(line MATCHES "^%(.*)$")
    set(started TRUE)
    string(REPLACE "\\" "\\\\" body "${CMAKE_MATCH_1}")
    string(REPLACE "\"" "\\\"" body "${body}")
    string(APPEND text "    \"${body}\\n\"\n")
  elseif(started)
    break()
  endif()
endwhile()
file(WRITE ${OUT}.new "// Made from ${HELP}; do not edit.\nstatic const char jachelp[] =\n${text}    \"\";\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
