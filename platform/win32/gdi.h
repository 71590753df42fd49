// GDI records the engine keeps: the font description.
#pragma once
#include "platform/win32/types.h"

namespace win {

inline constexpr int LF_FACESIZE = 32;
inline constexpr LONG FW_NORMAL = 400, FW_BOLD = 700;
inline constexpr BYTE DEFAULT_CHARSET = 1, SHIFTJIS_CHARSET = 128;
inline constexpr BYTE DEFAULT_QUALITY = 0, NONANTIALIASED_QUALITY = 3, ANTIALIASED_QUALITY = 4;

struct LOGFONTA {
    LONG lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
    BYTE lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0;
    BYTE lfOutPrecision = 0, lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
    // Room for 31 bytes of name and the terminator.
    CHAR lfFaceName[LF_FACESIZE] = {};
};
// Five 4-byte LONGs (20), eight BYTEs (8) and the 32-byte face name make 60 without padding; a
// changed field stops the build.
static_assert(sizeof(LOGFONTA) == 60);

}  // namespace win
