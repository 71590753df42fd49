// Display texts of the battle screen and the camp: a framework string filled
// printf-style, and a framework string copied into an ordinary string.
#pragma once
#include <cstdarg>
#include <string>

#include "foundation/values/shared_string.h"

namespace ronsel {

// Replaces `text` with the formatted characters and returns it. A format
// that produces no characters, or one the C library refuses (a negative
// count), leaves `text` empty (holding no buffer). Only the program's own
// constant formats come here; data texts go through foundation::safe_format.
basic_string_t<char>& string_format(basic_string_t<char>& text, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
basic_string_t<char>& string_format_v(basic_string_t<char>& text, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

// An unshared copy with the stored length (embedded zero bytes included);
// "" for a string without a buffer.
std::string text_value_to_string(const basic_string_t<char>& text);

}  // namespace ronsel
