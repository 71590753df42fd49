// Message boxes with the Win32 shape. The window backend shows them; without
// a display they answer with their default button.
#pragma once
#include "platform/win32/types.h"

namespace win {

// Message boxes.
inline constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0;
inline constexpr UINT MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000, MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Returns the pressed button; without a display the default button.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// The button a message box of this type answers when nobody can press one.
int MessageBoxDefaultButton(UINT type);
// The answer's name for the log ("Yes", "Cancel", ...).
const char* MessageBoxAnswerName(int answer);
// A question whose "Yes" (or "OK") grants consent: connecting to the internet,
// automatic updates, sending anything. Shown like MessageBoxA, but only a
// person gives consent: when nobody can answer (no display), the answer is
// IDNO (IDCANCEL for a box without a No button) whatever the default button,
// and the log says so.
int AskConsentA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

}  // namespace win
