# The committed script reference against the registered script functions:
# scriptref --check passes on a copy of the packages and the reference, fails
# naming the command to write it again once the reference differs, and fails
# naming the family once a registered function has no declaration.
#   cmake -DTOOL=<scriptref> -DSOURCE=<root> -DWORK=<folder> -P script_reference.cmake
cmake_minimum_required(VERSION 3.25)

function(fresh_copy)
  file(REMOVE_RECURSE ${WORK})
  file(GLOB_RECURSE pkgs RELATIVE ${SOURCE} ${SOURCE}/*.pkg)
  foreach(pkg IN LISTS pkgs)
    if(NOT pkg MATCHES "^(build|tests/|\\.)")
      get_filename_component(dir ${pkg} DIRECTORY)
      file(COPY ${SOURCE}/${pkg} DESTINATION ${WORK}/${dir})
    endif()
  endforeach()
  file(COPY ${SOURCE}/docs/script-reference.md DESTINATION ${WORK}/docs)
endfunction()

function(expect_check rc_wanted words)
  execute_process(COMMAND ${TOOL} --check ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL rc_wanted)
    message(FATAL_ERROR "${ARGV2}: scriptref --check gave ${rc}, not ${rc_wanted}:\n${err}")
  endif()
  string(FIND "${err}" "${words}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${ARGV2}: the message lacks '${words}':\n${err}")
  endif()
endfunction()

fresh_copy()
expect_check(0 "" "the unchanged copy")

file(APPEND ${WORK}/docs/script-reference.md "| `_text` | a hand-written row | |\n")
expect_check(1 "is out of date with the registered script functions; write it again with: cmake --build build --target scriptref && build/tools/scriptref ${WORK}" "an edited reference")

fresh_copy()
file(READ ${WORK}/field/bindings/field_functions.pkg text)
string(REPLACE "bool ScriptFldIsWait @ FLD_IsWait();" "" text "${text}")
file(WRITE ${WORK}/field/bindings/field_functions.pkg "${text}")
expect_check(1 "no binding package declares every global of the family \"_FLD_ and FLD_ functions\"" "a declaration taken out")
file(REMOVE_RECURSE ${WORK})
