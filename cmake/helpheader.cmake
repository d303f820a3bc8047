# Writes OUT, a header that defines jachelp[], the help text of the help file
# HELP: its first block of comment lines after the function line, each line
# with its leading % taken off, as Octave's help shows a function file's.
# cmake -DHELP=help/jac_matvec.m -DOUT=jac_matvec_help.h -P helpheader.cmake
file(STRINGS ${HELP} lines)
set(text "")
set(started FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^%(.*)$")
    set(started TRUE)
    string(REPLACE "\\" "\\\\" body "${CMAKE_MATCH_1}")
    string(REPLACE "\"" "\\\"" body "${body}")
    string(APPEND text "    \"${body}\\n\"\n")
  elseif(started)
    break()
  endif()
endforeach()
file(WRITE ${OUT}.new "// Made from ${HELP}; do not edit.\nstatic const char jachelp[] =\n${text}    \"\";\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
