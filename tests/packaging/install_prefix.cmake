# Installs the build into a scratch prefix, checks what lands where, and runs
# the installed program headless from a folder that holds no game: it must
# find the installed game under the prefix's data folder by itself.
#   cmake -DBUILD=<build folder> -DWORK=<scratch folder> -P install_prefix.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}${err}")
endif()

set(expected
  bin/orven4 bin/paktool bin/vtree bin/fldtool bin/sprtool bin/maptool bin/animtool bin/meshtool bin/animtool_render bin/meshtool_render
  share/orven4/game/script/start.scb share/orven4/game/script/_global.scb
  share/orven4/game/data/titleItem.dat share/orven4/game/data/titleAnim.dat
  share/orven4/game/bmp/title/title_bg.png share/orven4/game/bmp/title/title_start.png
  share/orven4/schemas/btUnit.schema share/orven4/schemas/titleItem.schema
  share/applications/orven4.desktop
  share/icons/hicolor/scalable/apps/orven4.svg
  share/man/man6/orven4.6)
foreach(f IN LISTS expected)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The HLSL compiler module lies under the prefix's library folder, and the
# installed programs' run path finds it there relative to their own folder,
# not in the build.
file(GLOB_RECURSE module ${prefix}/lib*/liborven4-hlsl.so)
if(NOT module MATCHES "/orven4/liborven4-hlsl.so$")
  message(FATAL_ERROR "the HLSL compiler module is not installed under lib*/orven4: '${module}'")
endif()
file(RELATIVE_PATH module_from_bin ${prefix}/bin ${module})
get_filename_component(module_from_bin ${module_from_bin} DIRECTORY)
foreach(program orven4 meshtool_render)
  execute_process(COMMAND readelf -d ${prefix}/bin/${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT dynamic MATCHES "R(UN)?PATH\\)[^\n]*\\[\\$ORIGIN/${module_from_bin}\\]")
    message(FATAL_ERROR "bin/${program}'s run path does not name \$ORIGIN/${module_from_bin}:\n${dynamic}")
  endif()
endforeach()
# Development tools stay in the build.
foreach(f bin/layer_check bin/scriptref)
  if(EXISTS ${prefix}/${f})
    message(FATAL_ERROR "installed but only for development: ${f}")
  endif()
endforeach()

# The desktop entry starts the program by name and names the installed icon.
file(STRINGS ${prefix}/share/applications/orven4.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=orven4" "Icon=orven4" "Categories=Game;RolePlaying;")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the desktop entry lacks the line '${line}':\n${entry}")
  endif()
endforeach()
file(READ ${prefix}/share/icons/hicolor/scalable/apps/orven4.svg icon)
if(NOT icon MATCHES "<svg[^>]*viewBox=\"0 0 128 128\"")
  message(FATAL_ERROR "the icon is not a 128 by 128 drawing")
endif()
# The manual page carries the version it was built with.
file(READ ${prefix}/share/man/man6/orven4.6 page)
if(NOT page MATCHES "\\.TH ORVEN4 6 \"\" \"orven4 [0-9]+\\.[0-9]+\\.[0-9]+\"" OR page MATCHES "@")
  message(FATAL_ERROR "the manual page's title line is not filled in:\n${page}")
endif()

# The installed program, started from an empty folder without --game-dir or
# ORVEN4_GAME_DIR, with private home folders.
file(MAKE_DIRECTORY ${WORK}/elsewhere ${WORK}/home ${WORK}/data ${WORK}/config ${WORK}/cache ${WORK}/run)
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_DATA_HOME} ${WORK}/data)
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
# The GL driver's shader cache goes under XDG_CACHE_HOME, else under the
# home the password database names (not HOME): kept private and off.
set(ENV{XDG_CACHE_HOME} ${WORK}/cache)
set(ENV{MESA_SHADER_CACHE_DISABLE} true)
set(ENV{XDG_RUNTIME_DIR} ${WORK}/run)
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{ALSOFT_DRIVERS} null)
set(ENV{ORVEN4_QUIET} 1)
set(ENV{ORVEN4_FIRST_FRAME_EXIT} 1)
unset(ENV{ORVEN4_GAME_DIR})
# Runs the installed program and expects the log to name the program's own
# path as ExecutePath and to show the game in `folder` ran: each game below
# prints its own line, `marker`.
function(expect_game folder marker what)
  execute_process(COMMAND ${prefix}/bin/orven4 WORKING_DIRECTORY ${WORK}/elsewhere
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  set(log_file ${WORK}/data/Quellmoor/orven4/orven4.log)
  set(log "")
  if(EXISTS ${log_file})
    file(READ ${log_file} log)
  endif()
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "first frame\n")
    message(FATAL_ERROR "${what}: the installed program did not run (${rc}):\n${out}${err}\n${log}")
  endif()
  string(FIND "${log}" "\nExecutePath:     ${prefix}/bin/orven4\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: the log does not name the program ${prefix}/bin/orven4:\n${log}")
  endif()
  string(FIND "${log}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: the game in ${folder} did not run (no line '${marker}'):\n${log}")
  endif()
endfunction()

file(APPEND ${prefix}/share/orven4/game/script/_global.scb "\r\nprint('the installed game')\r\n")
expect_game(${prefix}/share/orven4/game "the installed game" "the installed game")
# A game beside the executable comes first.
file(WRITE ${prefix}/bin/script/start.scb
  "print('a game beside the executable')\nfunction _start_jump_(label) end\nfunction _start_loop_(label) return nil end\n")
expect_game(${prefix}/bin "a game beside the executable" "a game beside the executable")
file(REMOVE_RECURSE ${WORK})
