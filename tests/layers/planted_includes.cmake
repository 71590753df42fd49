# Plants one bad include at a time into a copy of the modules' sources and
# expects tools/layer_check to refuse it; the unchanged copy must pass.
#   cmake -DCHECK=<layer_check> -DRULES=<module_rules.txt> -DSOURCE=<root> -DWORK=<folder> -P planted_includes.cmake

# Each case: file to change | line to add | words the refusal must contain.
set(cases
  "foundation/system/log.cpp|#include \"app/entry.h\"|module app, which lies above foundation"
  "media/settings_view.cpp|#include \"shell/game_settings.h\"|module shell, which lies above media"
  "sprite/sprite_object.cpp|#include \"battle/planted.h\"|which sprite does not declare"
  "platform/win32/debug.cpp|#include \"foundation/system/log.h\"|module foundation, which lies above platform_win32"
  "ui/balloon.h|#include \"ui/planted_loop.h\"|include loop: ui/balloon.h -> ui/planted_loop.h -> ui/balloon.h"
  "shell/process.cpp|#include \"tests/support/planted.h\"|belongs to no module")

set(dirs platform foundation media script shell sprite ui scenario rlib battle effect camp field menus app)

function(fresh_copy)
  file(REMOVE_RECURSE ${WORK})
  foreach(d IN LISTS dirs)
    file(COPY ${SOURCE}/${d} DESTINATION ${WORK} FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
  endforeach()
  # Files the cases include that do not exist in the tree.
  file(WRITE ${WORK}/battle/planted.h "#pragma once\n")
  file(WRITE ${WORK}/ui/planted_loop.h "#pragma once\n#include \"ui/balloon.h\"\n")
  file(WRITE ${WORK}/tests/support/planted.h "#pragma once\n")
endfunction()

fresh_copy()
execute_process(COMMAND ${CHECK} ${RULES} ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the unchanged copy was refused (${rc}):\n${err}")
endif()

foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  fresh_copy()
  file(READ ${WORK}/${file} text)
  file(WRITE ${WORK}/${file} "${line}\n${text}")
  execute_process(COMMAND ${CHECK} ${RULES} ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "${file} with ${line}: exit ${rc}, expected 1\n${err}")
  endif()
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} with ${line}: the refusal does not say \"${expected}\":\n${err}")
  endif()
  message(STATUS "refused as expected: ${file} with ${line}")
endforeach()
file(REMOVE_RECURSE ${WORK})
