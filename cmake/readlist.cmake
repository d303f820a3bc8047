# readlist(<file> <suffix>): reads a list of lines "<part> <value>" (as
# sources.txt and flags.txt are) into one list variable <part><suffix> for each
# part, a "-" in a part's name read as "_"; other lines are comments. A change
# to the file configures the build again.
function(readlist file suffix)
  file(STRINGS ${file} lines REGEX "^[a-z-]+ ")
  set(parts "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([a-z-]+) (.+)$" _ "${line}")
    string(REPLACE "-" "_" part ${CMAKE_MATCH_1})
    if(NOT part IN_LIST parts)
      list(APPEND parts ${part})
      set(${part}${suffix} "")
    endif()
    list(APPEND ${part}${suffix} "${CMAKE_MATCH_2}")
  endforeach()
  foreach(part IN LISTS parts)
    set(${part}${suffix} "${${part}${suffix}}" PARENT_SCOPE)
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
endfunction()
