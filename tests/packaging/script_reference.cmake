# The committed script reference against the registered script functions:
# scriptref --check passes on a copy of the packages and the reference, fails
# naming the command to write it again once the reference differs, and fails
# naming the family once a registered function has no declaration. The
# comments above a declaration give its description and its arguments'
# meanings; --require-descriptions names what they leave out and fails.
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
  # The sources the reference reads besides the packages: the method tables
  # of the party and its units, and the engine's calls into the scripts with
  # their "Script hook" comments.
  file(GLOB_RECURSE sources RELATIVE ${SOURCE} ${SOURCE}/*.cpp ${SOURCE}/*.h)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "^(build|tests/|tools/|fuzz/|bench/|\\.)")
      file(STRINGS ${SOURCE}/${src} read REGEX "Script hook `|lua_args::method_t k|luaL_Reg k|invoke_global\\(L, \"|CallScriptFunction\\(\"|CallFunction\\(\"")
      if(read)
        get_filename_component(dir ${src} DIRECTORY)
        file(COPY ${SOURCE}/${src} DESTINATION ${WORK}/${dir})
      endif()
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

# A small package of the web-site family: its opening comment, a described
# function, one with an argument left without meaning, one with no comment
# (the block above it is cut off by a blank line) and one whose comment names
# an argument it does not have.
fresh_copy()
file(WRITE ${WORK}/shell/bindings/web_site.pkg [[
// Opening words of the family.
// More opening words.
$#include "shell/small_services.h"
$using namespace shell;

// Opens a site in the browser.
//   number: which site | counted from 1
//   address: the address,
//     written in full
//   returns: nothing at all
void open_web_site @ _ShowWebSite(int number, const char* address);
// Encodes text as Base64
// over two lines.
//   text: the text to encode, as *_UrlEncode* takes it (not `a_b*`)
const char* encode_base64_text @ _EncodeBase64(const char* text, bool escape);
// A block that belongs to nothing.

const char* url_encode_text @ _UrlEncode(const char* text);
]])
function(run_tool rc_wanted)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL rc_wanted)
    message(FATAL_ERROR "scriptref ${ARGN} gave ${rc}, not ${rc_wanted}:\n${err}")
  endif()
  set(err "${err}" PARENT_SCOPE)
endfunction()
function(expect_in haystack needle what)
  string(FIND "${haystack}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: '${needle}' is missing from:\n${haystack}")
  endif()
endfunction()
run_tool(0 ${WORK})
expect_in("${err}" "gaps in the descriptions of the registered functions (--require-descriptions names them)" "writing")
file(READ ${WORK}/docs/script-reference.md ref)
expect_in("${ref}" "Opening words of the family. More opening words. Declared in `shell/bindings/web_site.pkg`." "the family's text")
expect_in("${ref}" "| `_ShowWebSite` | Opens a site in the browser. | number: integer — which site \\| counted from 1<br>address: string — the address, written in full | nothing at all |" "a described function")
expect_in("${ref}" "| `_EncodeBase64` | Encodes text as Base64 over two lines. | text: string — the text to encode, as \\*\\_UrlEncode\\* takes it (not `a_b*`)<br>escape: boolean | string |" "a missing meaning and Markdown kept as written")
expect_in("${ref}" "| `_UrlEncode` |  | text: string | string |" "no comment")
run_tool(0 --check ${WORK})
run_tool(1 --check --require-descriptions ${WORK})
expect_in("${err}" "scriptref: shell/bindings/web_site.pkg:15: argument escape of _EncodeBase64 has no meaning" "--require-descriptions")
expect_in("${err}" "scriptref: shell/bindings/web_site.pkg:18: _UrlEncode has no description" "--require-descriptions")
string(FIND "${err}" "_ShowWebSite" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "a described function is reported:\n${err}")
endif()
file(WRITE ${WORK}/shell/bindings/web_site.pkg [[
// Opening words.
$#include "shell/small_services.h"

// Opens a site.
//   number: which site
//   adress: a misspelt name
void open_web_site @ _ShowWebSite(int number, const char* address);
// Encodes.
//   text: the text
//   escape: whether to escape
const char* encode_base64_text @ _EncodeBase64(const char* text, bool escape);
// Encodes.
//   text: the text
const char* url_encode_text @ _UrlEncode(const char* text);
]])
run_tool(1 --require-descriptions ${WORK})
expect_in("${err}" "web_site.pkg:7: _ShowWebSite has no argument adress for the meaning given" "a misspelt argument")
expect_in("${err}" "web_site.pkg:7: argument address of _ShowWebSite has no meaning" "a misspelt argument")

# The party's and units' methods come from their method tables, the hooks
# from the comments at the engine's calls: a method without its comment and a
# call into the scripts without its hook comment are named.
fresh_copy()
file(READ ${WORK}/battle/data/bindings/unit_methods.cpp text)
string(REPLACE "    // The unit's level.\n" "" text "${text}")
file(WRITE ${WORK}/battle/data/bindings/unit_methods.cpp "${text}")
file(READ ${WORK}/scenario/script_variables.cpp text)
string(REPLACE "// Script hook `load_init()`" "// The hook `load_init()`" text "${text}")
file(WRITE ${WORK}/scenario/script_variables.cpp "${text}")
run_tool(1 --require-descriptions ${WORK})
expect_in("${err}" "unit_methods.cpp" "a method without its comment")
expect_in("${err}" ": get_level has no description" "a method without its comment")
expect_in("${err}" "scenario/script_variables.cpp:" "a call without its hook comment")
expect_in("${err}" "the engine calls the script function load_init but no \"Script hook\" comment describes it" "a call without its hook comment")
file(READ ${WORK}/docs/script-reference.md ref)
expect_in("${ref}" "| `set_level` | Sets the unit's level; its experience moves into that level's range and its status follows. | level: integer — the level, held to 1 and the top level of btExp (at most 999) | the level set |" "a unit method")
expect_in("${ref}" "| `on_initialize_unit(unit)` |" "a hook")

file(REMOVE_RECURSE ${WORK})
