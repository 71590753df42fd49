# A program carries none of the code its symbols' names refuse: its symbol
# table (readelf -sW) names no function or object of those namespaces.
#   cmake -DREADELF=<readelf> -DPROGRAM=<program> -DREFUSED=<regex> -DWHY=<text> -P program_symbols.cmake
execute_process(COMMAND ${READELF} -sW ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf -sW ${PROGRAM} failed: ${err}")
endif()
if(NOT out MATCHES "main")
  message(FATAL_ERROR "${PROGRAM}: no symbol table read")
endif()
string(REGEX MATCH "[^\n ]*(${REFUSED})[^\n ]*" found "${out}")
if(found)
  message(FATAL_ERROR "${PROGRAM} carries ${found}: ${WHY}")
endif()
