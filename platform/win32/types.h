// Win32-shaped basic types with the widths of 32-bit Windows.
// Backend files may include this header; only engine files include windows.h.
#pragma once
#include <cstddef>
#include <cstdint>

namespace win {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using INT = int32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using HRESULT = int32_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = char16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD64 = uint64_t;
using FLOAT = float;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using ATOM = WORD;
using COLORREF = DWORD;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr UINT MAX_PATH = 260;
// This equals the largest DWORD, so NextTimerWait in window.cpp caps a finite wait one below it to
// keep the two apart.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Handles are distinct opaque pointer types, as with STRICT.
using HANDLE = void*;
// The struct is declared but given no body here, so its pointer can be passed and compared but not
// dereferenced. Because each tag is a separate type, passing an HMENU where an HWND is wanted
// fails to compile.
struct HWND__;      using HWND = HWND__*;
struct HINSTANCE__; using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HMENU__;     using HMENU = HMENU__*;
struct HICON__;     using HICON = HICON__*;
using HCURSOR = HICON;
struct HDC__;       using HDC = HDC__*;
struct HFONT__;     using HFONT = HFONT__*;
struct HBITMAP__;   using HBITMAP = HBITMAP__*;
struct HBRUSH__;    using HBRUSH = HBRUSH__*;
struct HRGN__;      using HRGN = HRGN__*;
struct HKEY__;      using HKEY = HKEY__*;
struct HACCEL__;    using HACCEL = HACCEL__*;
struct HMONITOR__;  using HMONITOR = HMONITOR__*;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;

// This is const rather than constexpr because a reinterpret_cast is not allowed in a constant
// expression. The value has all bits set, so a test against nullptr does not catch it.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(intptr_t(-1));

struct POINT { LONG x = 0, y = 0; };
struct SIZE { LONG cx = 0, cy = 0; };
struct RECT { LONG left = 0, top = 0, right = 0, bottom = 0; };

// On a little-endian machine LowPart overlays the low half of QuadPart: LowPart 1 with HighPart 2
// reads as 0x200000001. HighPart is signed here and carries the sign of the whole.
union LARGE_INTEGER {
    struct { DWORD LowPart; LONG HighPart; } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct { DWORD LowPart; DWORD HighPart; } u;
    ULONGLONG QuadPart;
};

struct FILETIME { DWORD dwLowDateTime = 0, dwHighDateTime = 0; };
// The weekday stands before the day of the month, which matters when the members are initialised
// by position.
struct SYSTEMTIME {
    WORD wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
    WORD wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

struct GUID {
    DWORD Data1 = 0;
    WORD Data2 = 0, Data3 = 0;
    BYTE Data4[8] = {};
    // Compares member by member, including all eight bytes of Data4; AnswerInterface relies on it
    // to match interface ids.
    friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;

constexpr WORD LOWORD(DWORD_PTR v) { return WORD(v & 0xFFFF); }
// For 0x12345678 this gives 0x1234 and LOWORD gives 0x5678; on 64-bit builds the upper half of the
// value is ignored.
constexpr WORD HIWORD(DWORD_PTR v) { return WORD((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(DWORD_PTR v) { return BYTE(v & 0xFF); }
constexpr BYTE HIBYTE(DWORD_PTR v) { return BYTE((v >> 8) & 0xFF); }
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return DWORD(lo) | (DWORD(hi) << 16); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return WPARAM(MAKELONG(lo, hi)); }
// The step through LONG extends the sign on 64-bit builds: lo 0 and hi 0xFFFF give -65536, not
// 4294901760.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return LPARAM(LONG(MAKELONG(lo, hi))); }
// The cast to SHORT brings back negative coordinates: a low word of 0xFFFB reads as -5.
constexpr SHORT GET_X_LPARAM(LPARAM lp) { return SHORT(LOWORD(DWORD_PTR(lp))); }
constexpr SHORT GET_Y_LPARAM(LPARAM lp) { return SHORT(HIWORD(DWORD_PTR(lp))); }
// Red sits in the lowest byte, so RGB(0x11, 0x22, 0x33) is 0x332211.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }

}  // namespace win

// Empty calling-convention markers, so that declarations keep the Windows form.
#define WINAPI
#define CALLBACK
#define APIENTRY
