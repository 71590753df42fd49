# The command-line tools that do not draw load no graphics, window, sound or
# movie library: their ELF NEEDED entries (readelf -d) name none of them.
#   cmake -DREADELF=<readelf> -DTOOLS="<program>;..." [-DREFUSED=<regex>] -P tool_libraries.cmake
# REFUSED, the libraries' name prefixes as alternatives, replaces that list.
set(refused "libGL|libEGL|libGLX|libOpenGL|libepoxy|libSDL2|libopenal|libav|libsw")
if(DEFINED REFUSED)
  set(refused "${REFUSED}")
endif()
foreach(tool IN LISTS TOOLS)
  execute_process(COMMAND ${READELF} -d ${tool} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf -d ${tool} failed: ${err}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" needed "${out}")
  if(NOT needed)
    message(FATAL_ERROR "${tool}: no NEEDED entries read")
  endif()
  foreach(entry IN LISTS needed)
    if(entry MATCHES "\\[((${refused})[^]]*)\\]")
      if(DEFINED REFUSED)
        message(FATAL_ERROR "${tool} loads ${CMAKE_MATCH_1}")
      endif()
      message(FATAL_ERROR "${tool} loads ${CMAKE_MATCH_1}: a file it links from the static libraries "
        "reaches it, or shares a unity batch with one that does (ORVEN4_LIGHT_TOOL_SOURCES in tools/CMakeLists.txt)")
    endif()
  endforeach()
endforeach()
