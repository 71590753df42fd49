// The font chooser: a modal dialog listing the installed faces (the faces the
// text layer can draw), their styles, sizes and scripts, started on a
// LOGFONTA and writing the choice back into it. A hook procedure sees the
// dialog as it opens, each face change and the messages it sends itself, and
// may change the lists (the message page removes vertical faces and slanted
// styles this way).
#pragma once
#include <string>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

namespace win {

// Flags of CHOOSEFONTA.
inline constexpr DWORD CF_SCREENFONTS = 0x00000001;
inline constexpr DWORD CF_PRINTERFONTS = 0x00000002;
inline constexpr DWORD CF_ENABLEHOOK = 0x00000008;
inline constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
inline constexpr DWORD CF_SCRIPTSONLY = 0x00000400;
inline constexpr DWORD CF_FORCEFONTEXIST = 0x00010000;
inline constexpr DWORD CF_SCALABLEONLY = 0x00020000;
inline constexpr DWORD CF_TTONLY = 0x00040000;
inline constexpr DWORD CF_SELECTSCRIPT = 0x00400000;

// The chooser's controls: face, style, size and script lists.
inline constexpr int kFontFaceList = 1136;
inline constexpr int kFontStyleList = 1137;
inline constexpr int kFontSizeList = 1138;
inline constexpr int kFontScriptList = 1140;

using LPCFHOOKPROC = UINT_PTR (*)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

struct CHOOSEFONTA {
    DWORD lStructSize = sizeof(CHOOSEFONTA);
    HWND hwndOwner = nullptr;
    LOGFONTA* lpLogFont = nullptr;
    INT iPointSize = 0;  // tenths of a point, written on OK
    DWORD Flags = 0;
    LPARAM lCustData = 0;
    LPCFHOOKPROC lpfnHook = nullptr;
};

// Runs the chooser; TRUE when the player chose a font with OK (the LOGFONTA
// then holds it), FALSE on cancel or when the structure is unusable.
BOOL ChooseFontA(CHOOSEFONTA* choose);

// The styles the chooser offers for every face, in order: regular, slanted,
// bold, bold slanted (the text layer makes the bold and slanted forms of any
// face).
const std::vector<std::string>& font_chooser_styles_utf8();

// Sends a message to the hook of the chooser behind `dialog` (what a hook's
// PostMessage to itself does; it arrives at once). FALSE when `dialog` is no
// open chooser.
BOOL SendFontChooserMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace win
