// The numeric constants the script interface exports as globals.
#pragma once

namespace script_constants {

// identifiers
inline constexpr int FEAT_SIZE = 2147483647, NONE_ID = 0, TARGET_ID = -2, PLAYER_ID = -1;
// quests and voices
inline constexpr int QUESTID_SIZE = 2147483647, QUEST_NONE = 0, VOICEID_SIZE = 2147483647, VOICE_NONE = 0;
// dungeon results
inline constexpr int DUNRSL_SIZE = 2147483647, DUNRSL_NONE = 0, DUNRSL_EVENT = 1, DUNRSL_ENCOUNT = 2,
                     DUNRSL_ITEM = 3, DUNRSL_SKILL = 4, DUNRSL_RESET = 5, DUNRSL_MENU = 6, DUNRSL_TUTORIAL = 7,
                     DUNRSL_STATUS = 8, DUNRSL_EXIT = 9, DUNRSL_SAVELOAD = 10;
inline constexpr int MLUA_H = 1;
// easing curves
inline constexpr int T_SIZE = 2147483647, T_NONE = 0, T_LERP = 1, T_SIN = 2, T_COS = 3, T_SQRT = 4, T_SQRT2 = 5,
                     T_SQRT3 = 6, T_SQRT4 = 7, T_POW = 8, T_POW2 = 9, T_POW3 = 10, T_POW4 = 11, T_RLERP = 12,
                     T_RSIN = 13, T_RCOS = 14, T_RSQRT = 15, T_RSQRT2 = 16, T_RSQRT3 = 17, T_RSQRT4 = 18,
                     T_RPOW = 19, T_RPOW2 = 20, T_RPOW3 = 21, T_RPOW4 = 22, T_PI = 23, T_PI2 = 24, T_PI3 = 25,
                     T_PI4 = 26;
// directions
inline constexpr int DIRID_SIZE = 2147483647, DIR_NONE = -1, DIR_NORTH = 0, DIR_NE = 1, DIR_EAST = 2, DIR_SE = 3,
                     DIR_SOUTH = 4, DIR_SW = 5, DIR_WEST = 6, DIR_NW = 7;
inline constexpr int DIR_N = 0, DIR_E = 2, DIR_S = 4, DIR_W = 6;
inline constexpr int DIR_U = 0, DIR_R = 2, DIR_D = 4, DIR_L = 6;
// effect test
inline constexpr int EFFTEST_H = 1, EFFRSL_NONE = 0, EFFRSL_MENU = 1, EFFRSL_EVENT = 2, EFFRSL_DEBUG = 99;
// scene object tags
inline constexpr int TAG_Map = -1, TAG_Player = -10, TAG_Camera = -20;

}  // namespace script_constants
