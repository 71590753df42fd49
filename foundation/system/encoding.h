// Conversions between the system's narrow texts (code page 932) and wide
// texts (UTF-16), byte-order marks, and two text clean-ups.
#pragma once
#include <cstddef>
#include <string>

#include "platform/win32/types.h"

// Code page, wide text (may be null), length in characters (-1 = up to the terminator).
std::string to_multibyte_string(win::UINT code_page, const win::WCHAR* text, int length = -1);
// Code page, narrow text (may be null), length in bytes (-1 = up to the terminator).
std::u16string to_wide_string(win::UINT code_page, const char* text, int length = -1);
// 0 none, 1 UTF-32 BE, 2 UTF-32 LE, 3 UTF-16 BE, 4 UTF-16 LE, 5 UTF-8.
int detect_text_encoding(const void* bytes, size_t count);
std::u16string swap_utf16_bytes(const win::WCHAR* text, int length = -1);
// Every CR LF, lone CR and lone LF becomes CR LF.
std::u16string normalize_line_breaks(const win::WCHAR* text, int length = -1);
// Without leading and trailing white space.
std::u16string trim_white_space(const win::WCHAR* text, int length = -1);
// A text file for display: by its mark UTF-16 BE/LE, UTF-8 or else code page
// 932, line breaks normalised, back in code page 932.
std::string decode_text_for_display(const void* bytes, size_t count);
