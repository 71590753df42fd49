// Code page 932 text at the OS boundary. Engine text stays CP932; file names,
// window titles, message boxes and the terminal copy of the log are UTF-8.
// The Win32-shaped conversions take code page 932 for CP_ACP, CP_THREAD_ACP and
// 932 itself, and UTF-8 for CP_UTF8; wide text is UTF-16 (WCHAR = char16_t).
#pragma once
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace win {

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_SHIFT_JIS = 932;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
inline constexpr DWORD LCMAP_LOWERCASE = 0x100;
inline constexpr DWORD LCMAP_UPPERCASE = 0x200;
inline constexpr DWORD LCMAP_BYTEREV = 0x800;
using LCID = DWORD;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;

// cb/cch -1: up to and including the terminator. A destination size of 0 asks
// for the size. Too small a destination gives 0 and ERROR_INSUFFICIENT_BUFFER.
// Unmappable characters become U+30FB (from CP932) or U+FFFD (from UTF-8).
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* src, int cb, WCHAR* dst, int cch);
// Unmappable characters become default_char (CP932 only, "?" when null) and
// set *used_default.
int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* src, int cch, char* dst, int cb,
                        const char* default_char, BOOL* used_default);

// Character-aware stepping over CP932 text.
BOOL IsDBCSLeadByte(BYTE c);
LPSTR CharNextA(LPCSTR p);
LPSTR CharPrevA(LPCSTR start, LPCSTR p);
// ASCII letters only; trail bytes of double-byte characters are left alone.
DWORD CharLowerBuffA(LPSTR text, DWORD length);
DWORD CharUpperBuffA(LPSTR text, DWORD length);
LPSTR CharLowerA(LPSTR text);
// Compares with ASCII letters folded; <0, 0, >0.
int lstrcmpiA(LPCSTR a, LPCSTR b);
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrlenA(LPCSTR s);
// LCMAP_LOWERCASE / LCMAP_UPPERCASE map whole characters: ASCII, full-width
// Latin, Greek and Cyrillic letters. cch_src -1 includes the terminator.
int LCMapStringA(LCID locale, DWORD flags, LPCSTR src, int cch_src, LPSTR dst, int cch_dst);
// LCMAP_BYTEREV swaps the two bytes of each character.
int LCMapStringW(LCID locale, DWORD flags, const WCHAR* src, int cch_src, WCHAR* dst, int cch_dst);

}  // namespace win

namespace win::text {

// CP932 lead bytes: 0x81-0x9F and 0xE0-0xFC.
constexpr bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
constexpr bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The length of the longest start of `cp932` of at most `limit` bytes that
// does not end inside a double-byte character.
size_t Cp932PrefixLength(std::string_view cp932, size_t limit);

// Unmappable characters become U+30FB; an invalid trail consumes only the lead byte.
std::string Cp932ToUtf8(std::string_view cp932);

// Unmappable characters become '?'. *exact is false when anything was replaced.
std::string Utf8ToCp932(std::string_view utf8, bool* exact = nullptr);

// UTF-8 <-> UTF-16. Invalid sequences and lone surrogates become U+FFFD;
// *exact is false when anything was replaced.
std::u16string Utf8ToUtf16(std::string_view utf8, bool* exact = nullptr);
std::string Utf16ToUtf8(std::u16string_view utf16, bool* exact = nullptr);
std::u16string Cp932ToUtf16(std::string_view cp932);
std::string Utf16ToCp932(std::u16string_view utf16, bool* exact = nullptr);

// Every byte as "%XX" (upper-case hex) except letters, digits, "-._~" and the
// characters of `keep`; bytes are taken one by one, whatever they encode.
std::string PercentEncode(std::string_view bytes, std::string_view keep = {});

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// CP932 text with ASCII letters folded to lower case, stepping whole characters.
std::string FoldAscii(std::string_view cp932);
// CP932 text with whole letters lower-cased (LCMapStringA with LCMAP_LOWERCASE).
std::string LowerCase(std::string_view cp932);

// Byte-order marks of text files.
enum class Bom { None = 0, Utf32Be = 1, Utf32Le = 2, Utf16Be = 3, Utf16Le = 4, Utf8 = 5 };
// UTF-32 little-endian is tested before UTF-16 little-endian, whose mark it begins with.
Bom DetectBom(const void* bytes, size_t size);
size_t BomLength(Bom bom);

}  // namespace win::text
