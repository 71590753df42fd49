# The modules and what each may use.
#
# Layers, lowest first. A module includes and links only the modules it
# declares in DEPS (orven4_module in its folder's CMakeLists.txt) and what
# those declare in turn; it may declare modules of lower layers and, among the
# game subsystems and among the platform's families, its peers of the same
# layer. A lower layer reaches up only through a hook that the upper one
# installs at start-up (a function pointer it sets, from app/wiring.cpp),
# never by an include; a game subsystem reaches a peer it does not declare
# only through the peer's contract.
#
#   0 platform/   the Windows-shaped layers, one module per family
#                 (platform_win32 at the bottom; platform = the whole surface,
#                 platform/win32/windows.h)
#   1 foundation/ settings, log, seam log, path keys, archives, value trees
#   2 media/      Direct3D objects, textures, sound, input, fonts
#   3 script/     the Lua script host and the script interface
#   4 shell/      the services below the game subsystems: process list, shell
#                 state, window activity, game settings, volumes, the script
#                 services and their bindings
#   5 contracts/  what each game subsystem offers the others: one abstract
#                 class per subsystem with its logged stand-in
#                 (contracts/contract.h says how to offer and wire a service)
#   6 game subsystems: what each declares of the lower layers, and its peers
#     (from what each needs in the order of building). A subsystem calls a
#     peer it does not declare only through that peer's contract. The battle
#     is three modules in battle/, lowest first: battle_data (tables, unit and
#     party data), battle_system (the battle core, its units, the calculator,
#     the stages) and battle_presentation (command input, the action
#     animation, steps, drawers, panels); each declares only the one below,
#     and a lower one starts a higher one's work only through the hooks that
#     app/wiring.cpp installs (wire_battle_rooms).
#   7 app/        the application: start-up, frame step, main window, and the
#                 wiring of every contract (app/wiring.cpp)
#   8 tools/, tests/, bench/, fuzz/: programs, each linking what it uses
#
# The declarations, as tools/layer_check compares them with the rules the
# build writes (module_rules.txt); one line per module above shell:
#
#   module contracts: shell
#   module sprite: media
#   module ui: sprite shell
#   module scenario: contracts shell sprite ui
#   module rlib: contracts foundation media script shell sprite ui effect
#   module effect: contracts media shell
#   module battle_data: contracts shell
#   module battle_system: battle_data contracts shell rlib
#   module battle_presentation: battle_system contracts shell rlib effect
#   module camp: contracts ui rlib battle_presentation
#   module field: contracts script sprite rlib effect
#   module dungeon: contracts field rlib ui
#   module menus: contracts shell media sprite ui scenario
#   module app: contracts shell sprite ui scenario rlib effect battle_presentation camp field dungeon menus
#
# Programs link the module they use; its dependencies come with it (the
# program's orven4 links app, which brings every module).
#
# The check: tools/layer_check reads the rules the build writes
# (module_rules.txt) and refuses an include that reaches a module not
# declared, an upward declaration, a cycle of declarations, an include loop
# between files, and a "module" line above that differs from the rules. It
# runs in the ordinary test run (ctest -R layers).
set(ORVEN4_LAYER_OF_foundation 1)
set(ORVEN4_LAYER_OF_media 2)
set(ORVEN4_LAYER_OF_script 3)
set(ORVEN4_LAYER_OF_shell 4)
set(ORVEN4_LAYER_OF_contracts 5)
foreach(sub sprite ui scenario rlib effect battle_data battle_system battle_presentation camp field dungeon menus)
  set(ORVEN4_LAYER_OF_${sub} 6)
endforeach()
set(ORVEN4_LAYER_OF_app 7)

# Shared compile settings for every target of the project.
add_library(orven4_common INTERFACE)
target_include_directories(orven4_common INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_compile_options(orven4_common INTERFACE
  -Wall -Wextra -Wno-unused-parameter -ffp-contract=off -msse2 -mfpmath=sse)
target_compile_definitions(orven4_common INTERFACE
  ORVEN4_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  ORVEN4_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  ORVEN4_VERSION_PATCH=${PROJECT_VERSION_PATCH})
target_link_libraries(orven4_common INTERFACE Threads::Threads)
if(ORVEN4_BUILD_FUZZ)
  target_compile_options(orven4_common INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(orven4_common INTERFACE -fsanitize=address,undefined)
endif()

# Linking: the test and tool programs each link most of the engine with its
# debug information; lld (else gold) links them several times faster than the
# default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ORVEN4_HAS_LLD)
if(ORVEN4_HAS_LLD)
  target_link_options(orven4_common INTERFACE -fuse-ld=lld)
else()
  check_linker_flag(CXX -fuse-ld=gold ORVEN4_HAS_GOLD)
  if(ORVEN4_HAS_GOLD)
    target_link_options(orven4_common INTERFACE -fuse-ld=gold)
  endif()
endif()

# orven4_module(NAME [DEPS targets...] [EXCLUDE files...])
# A static library of every .cpp below the calling folder. Sub-folders that
# hold their own CMakeLists.txt are left to it.
function(orven4_module name)
  cmake_parse_arguments(M "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  file(GLOB_RECURSE subs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub IN LISTS subs)
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${subdir}/")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC orven4_common ${M_DEPS})
  else()
    # Nothing built yet: the module still stands in the order for its users.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE orven4_common ${M_DEPS})
  endif()
  file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  orven4_declare_module(${name} PATHS ${where} DEPS ${M_DEPS})
endfunction()

# orven4_declare_module(NAME PATHS paths... [DEPS targets...])
# Records a module for the layer check: the folders or files of the source
# tree that belong to it and its declared dependencies.
function(orven4_declare_module name)
  cmake_parse_arguments(M "" "" "PATHS;DEPS" ${ARGN})
  if(DEFINED ORVEN4_LAYER_OF_${name})
    set(layer ${ORVEN4_LAYER_OF_${name}})
  elseif(name MATCHES "^platform")
    set(layer 0)
  else()
    message(FATAL_ERROR "Module ${name} has no layer in cmake/Modules.cmake")
  endif()
  set(deps)
  foreach(d IN LISTS M_DEPS)
    if(NOT d MATCHES "::" AND NOT d MATCHES "^\\$")
      list(APPEND deps ${d})
    endif()
  endforeach()
  list(JOIN M_PATHS " " paths)
  list(JOIN deps " " deps)
  set_property(GLOBAL APPEND PROPERTY ORVEN4_MODULE_RULES "module ${name} ${layer} ${paths} : ${deps}")
endfunction()

# Writes the rules of every declared module for tools/layer_check.
function(orven4_write_module_rules file)
  get_property(rules GLOBAL PROPERTY ORVEN4_MODULE_RULES)
  list(JOIN rules "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()
