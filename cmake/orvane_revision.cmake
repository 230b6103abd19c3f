# orvane_for_revision(<var> <items>... [REV_A <items>...] [REV_B <items>...])
# sets <var> to the items before the first keyword and those after the
# keyword of the build's measurement revision (ORVANE_MEASUREMENT): what the
# tests build, run and expect where the two revisions differ
# (tests/CMakeLists.txt says when they do).
string(REPLACE "-" "_" ORVANE_REVISION_FOLDER "${ORVANE_MEASUREMENT}")
string(TOUPPER "${ORVANE_REVISION_FOLDER}" ORVANE_REVISION_KEYWORD)
function(orvane_for_revision var)
  set(picked "")
  set(taking ON)
  foreach(item IN LISTS ARGN)
    if(item STREQUAL "REV_A" OR item STREQUAL "REV_B")
      if(item STREQUAL ORVANE_REVISION_KEYWORD)
        set(taking ON)
      else()
        set(taking OFF)
      endif()
    elseif(taking)
      list(APPEND picked ${item})
    endif()
  endforeach()
  set(${var} ${picked} PARENT_SCOPE)
endfunction()

