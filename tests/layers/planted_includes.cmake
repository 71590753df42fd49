# Plants one bad include at a time into a copy of the modules' sources and
# expects tools/layer_check to refuse it; the unchanged copy must pass.
#   cmake -DCHECK=<layer_check> -DRULES=<module_rules.txt> -DSOURCE=<root> -DWORK=<folder> -P planted_includes.cmake

# Each case: file to change | line to add | words the refusal must contain.
set(cases
  "foundation/system/log.cpp|#include \"app/entry.h\"|module app, which lies above foundation"
  "media/settings_view.cpp|#include \"shell/game_settings.h\"|module shell, which lies above media"
  "sprite/sprite_object.cpp|#include \"battle/data/planted.h\"|which sprite does not declare"
  "platform/win32/debug.cpp|#include \"foundation/system/log.h\"|module foundation, which lies above platform_win32"
  "ui/balloon.h|#include \"ui/planted_loop.h\"|include loop: ui/balloon.h -> ui/planted_loop.h -> ui/balloon.h"
  "shell/process.cpp|#include \"tests/support/planted.h\"|belongs to no module"
  "contracts/battle.cpp|#include \"battle/data/party_data.h\"|module battle_data, which lies above contracts"
  "battle/data/party_data.cpp|#include \"battle/system/battle_system.h\"|of module battle_system, which battle_data does not declare"
  "battle/data/unit_data.h|#include \"battle/presentation/status_panels.h\"|of module battle_presentation, which battle_data does not declare"
  "battle/system/turn_phases.cpp|#include \"battle/presentation/input_top_level.h\"|of module battle_presentation, which battle_system does not declare"
  "shell/process.cpp|#include \"contracts/menus.h\"|module contracts, which lies above shell")

set(dirs platform foundation media script shell contracts sprite ui scenario rlib battle effect camp field menus app)

function(fresh_copy)
  file(REMOVE_RECURSE ${WORK})
  foreach(d IN LISTS dirs)
    file(COPY ${SOURCE}/${d} DESTINATION ${WORK} FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
  endforeach()
  # Files the cases include that do not exist in the tree.
  file(WRITE ${WORK}/battle/data/planted.h "#pragma once\n")
  file(WRITE ${WORK}/ui/planted_loop.h "#pragma once\n#include \"ui/balloon.h\"\n")
  file(WRITE ${WORK}/tests/support/planted.h "#pragma once\n")
endfunction()

fresh_copy()
execute_process(COMMAND ${CHECK} ${RULES} ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the unchanged copy was refused (${rc}):\n${err}")
endif()

# Declarations: rules in which a module declares one above it, or a cycle.
set(rule_cases
  "module contracts 5 contracts : shell|module contracts 5 contracts : shell battle_data|module contracts declares battle_data, which lies in a higher layer"
  "module battle_data 6 battle/data : contracts shell|module battle_data 6 battle/data : contracts shell battle_presentation|module battle_data depends on itself")
fresh_copy()
file(READ ${RULES} rules_text)
foreach(c IN LISTS rule_cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  list(GET parts 2 expected)
  string(REPLACE "${from}\n" "${to}\n" planted "${rules_text}")
  if(planted STREQUAL rules_text)
    message(FATAL_ERROR "the rules hold no line \"${from}\"")
  endif()
  file(WRITE ${WORK}/planted_rules.txt "${planted}")
  execute_process(COMMAND ${CHECK} ${WORK}/planted_rules.txt ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
  string(FIND "${err}" "${expected}" at)
  if(NOT rc EQUAL 1 OR at EQUAL -1)
    message(FATAL_ERROR "rules with \"${to}\": exit ${rc}, expected 1 saying \"${expected}\"\n${err}")
  endif()
  message(STATUS "refused as expected: ${to}")
endforeach()

# The layer comment of cmake/Modules.cmake: unchanged it passes; a "module"
# line whose dependencies differ from the rules is refused.
fresh_copy()
file(READ ${SOURCE}/cmake/Modules.cmake modules_text)
file(WRITE ${WORK}/cmake/Modules.cmake "${modules_text}")
execute_process(COMMAND ${CHECK} ${RULES} ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the unchanged layer comment was refused (${rc}):\n${err}")
endif()
string(REPLACE "#   module sprite: media\n" "#   module sprite: media shell\n" stale "${modules_text}")
if(stale STREQUAL modules_text)
  message(FATAL_ERROR "cmake/Modules.cmake holds no line \"#   module sprite: media\"")
endif()
file(WRITE ${WORK}/cmake/Modules.cmake "${stale}")
execute_process(COMMAND ${CHECK} ${RULES} ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
string(FIND "${err}" "describes module sprite otherwise than the rules: media" at)
if(NOT rc EQUAL 1 OR at EQUAL -1)
  message(FATAL_ERROR "a stale layer comment: exit ${rc}, expected 1 naming module sprite\n${err}")
endif()
message(STATUS "refused as expected: a stale layer comment")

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
