# What `cmake --install build [--prefix DIR]` puts under the prefix:
#   bin/orven4 and the game-making tools (paktool, vtree, fldtool, sprtool, maptool, animtool, meshtool,
#   and the drawing programs animtool_render and meshtool_render they start)
#   lib/orven4/liborven4-hlsl.so   the HLSL compiler the programs open for a game's
#                                  effect files (LIBDIR/orven4; their run path names it)
#   share/orven4/game              the sample game, the program's game when its
#                                  own folder holds none (app/main.cpp)
#   share/orven4/schemas           fldtool's shipped table schemas
#   share/applications/orven4.desktop
#   share/icons/hicolor/scalable/apps/orven4.svg
#   share/man/man6/orven4.6
include(GNUInstallDirs)

set(ORVEN4_INSTALLED_GAME ${CMAKE_INSTALL_DATADIR}/orven4/game)
# The installed program finds its game relative to its own folder, so the
# prefix may change at install time (--prefix) or be moved afterwards.
file(RELATIVE_PATH orven4_game_from_bin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ORVEN4_INSTALLED_GAME})
target_compile_definitions(orven4 PRIVATE ORVEN4_INSTALLED_GAME_FROM_BIN="${orven4_game_from_bin}")

install(TARGETS orven4 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS platform_hlsl_module LIBRARY DESTINATION ${ORVEN4_INSTALLED_MODULE_DIR})
foreach(tool paktool vtree fldtool sprtool maptool animtool meshtool animtool_render meshtool_render)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(folder IN LISTS ORVEN4_SAMPLE_SHIPPED)
  install(DIRECTORY ${ORVEN4_SAMPLE_SOURCE}/${folder} DESTINATION ${ORVEN4_INSTALLED_GAME})
endforeach()
install(DIRECTORY ${ORVEN4_SAMPLE_GENERATED}/ DESTINATION ${ORVEN4_INSTALLED_GAME}
        REGEX "/bmp/visual(/.*)?$" EXCLUDE)
install(FILES ${ORVEN4_SAMPLE_PAK} DESTINATION ${ORVEN4_INSTALLED_GAME})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/fldtool/schemas/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orven4/schemas)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orven4.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orven4.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${CMAKE_SOURCE_DIR}/packaging/orven4.6.in ${CMAKE_BINARY_DIR}/packaging/orven4.6 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/orven4.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
