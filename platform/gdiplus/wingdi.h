// GDI text: logical fonts, device contexts that hold a selected font, text and
// outline metrics, font enumeration. Face names are CP932; heights are pixels
// (LOGPIXELSY is 96). The faces behind the names come from the text raster
// backend (text_raster.h).
#pragma once
#include "platform/win32/gdi.h"  // LOGFONTA
#include "platform/win32/types.h"

namespace win {

inline constexpr int LF_FULLFACESIZE = 64;

// Same face name as a byte string and same values of every other field.
bool SameLogFont(const LOGFONTA& a, const LOGFONTA& b);

inline constexpr LONG FW_DONTCARE = 0;
inline constexpr BYTE ANSI_CHARSET = 0;

inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
// In TEXTMETRICA::tmPitchAndFamily bit 0 set means a variable-pitch face.
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;

struct TEXTMETRICA {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    LONG tmDigitizedAspectX = 0;
    LONG tmDigitizedAspectY = 0;
    BYTE tmFirstChar = 0;
    BYTE tmLastChar = 0;
    BYTE tmDefaultChar = 0;
    BYTE tmBreakChar = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};

struct PANOSE {
    BYTE bFamilyType = 0, bSerifStyle = 0, bWeight = 0, bProportion = 0, bContrast = 0;
    BYTE bStrokeVariation = 0, bArmStyle = 0, bLetterform = 0, bMidline = 0, bXHeight = 0;
};

// The four name fields hold offsets from the start of the structure to
// zero-terminated CP932 texts that follow it in the same buffer.
struct OUTLINETEXTMETRICA {
    UINT otmSize = 0;
    TEXTMETRICA otmTextMetrics;
    BYTE otmFiller = 0;
    PANOSE otmPanoseNumber;
    UINT otmfsSelection = 0;
    UINT otmfsType = 0;
    int otmsCharSlopeRise = 1;
    int otmsCharSlopeRun = 0;
    int otmItalicAngle = 0;
    UINT otmEMSquare = 0;
    int otmAscent = 0;
    int otmDescent = 0;
    UINT otmLineGap = 0;
    UINT otmsCapEmHeight = 0;
    UINT otmsXHeight = 0;
    RECT otmrcFontBox;
    int otmMacAscent = 0;
    int otmMacDescent = 0;
    UINT otmMacLineGap = 0;
    UINT otmusMinimumPPEM = 0;
    POINT otmptSubscriptSize;
    POINT otmptSubscriptOffset;
    POINT otmptSuperscriptSize;
    POINT otmptSuperscriptOffset;
    UINT otmsStrikeoutSize = 0;
    int otmsStrikeoutPosition = 0;
    int otmsUnderscoreSize = 0;
    int otmsUnderscorePosition = 0;
    DWORD_PTR otmpFamilyName = 0;
    DWORD_PTR otmpFaceName = 0;
    DWORD_PTR otmpStyleName = 0;
    DWORD_PTR otmpFullName = 0;
};

using HGDIOBJ = void*;

inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

// A memory device context; the argument may be null (the screen).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// The device context of a window (null for a handle that is no window), given
// back with ReleaseDC; it answers as the screen's does.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// Fonts only. Returns the previously selected object (the DC's stock font
// when none was selected), or null for an unknown DC or object.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
// A font's LOGFONTA: with a null buffer the size it needs; else the bytes
// written (at most `size`), 0 for an object that is no font.
int GetObjectA(HGDIOBJ object, int size, void* out);
int GetDeviceCaps(HDC dc, int index);

// Null and ERROR_INVALID_PARAMETER for a null argument; null and
// ERROR_NOT_ENOUGH_MEMORY when no face can be made for it.
HFONT CreateFontIndirectA(const LOGFONTA* lf);

// Metrics of the font selected into the DC; FALSE when none is.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* tm);
// With a null buffer (or cb 0): the size the metrics need. Otherwise fills
// the buffer when cb is at least that size and returns the size; else 0.
UINT GetOutlineTextMetricsA(HDC dc, UINT cb, OUTLINETEXTMETRICA* otm);

// Font enumeration.
inline constexpr DWORD RASTER_FONTTYPE = 0x0001;
inline constexpr DWORD DEVICE_FONTTYPE = 0x0002;
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

struct ENUMLOGFONTEXA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE] = {};
    BYTE elfStyle[LF_FACESIZE] = {};
    BYTE elfScript[LF_FACESIZE] = {};
};
struct NEWTEXTMETRICA {
    TEXTMETRICA tm;  // the TEXTMETRICA fields, in their order
    DWORD ntmFlags = 0;
    UINT ntmSizeEM = 0;
    UINT ntmCellHeight = 0;
    UINT ntmAvgWidth = 0;
};
struct FONTSIGNATURE {
    DWORD fsUsb[4] = {};
    DWORD fsCsb[2] = {};
};
struct NEWTEXTMETRICEXA {
    NEWTEXTMETRICA ntmTm;
    FONTSIGNATURE ntmFontSig;
};

using FONTENUMPROCA = int (*)(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD font_type, LPARAM param);
// Calls proc for each face (lfFaceName empty) or each entry of the named face,
// filtered by lfCharSet unless it is DEFAULT_CHARSET; the LOGFONTA handed over
// is the start of an ENUMLOGFONTEXA and the TEXTMETRICA that of a
// NEWTEXTMETRICEXA. Stops when proc returns 0; returns the last value of proc
// (1 when it was never called).
int EnumFontFamiliesExA(HDC dc, LOGFONTA* lf, FONTENUMPROCA proc, LPARAM param, DWORD flags);

}  // namespace win
