// Code page 932 text at the OS boundary. Engine text stays CP932; file names,
// window titles, message boxes and the terminal copy of the log are UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace win::text {

// CP932 lead bytes: 0x81-0x9F and 0xE0-0xFC.
constexpr bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
constexpr bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Unmappable characters become U+30FB; an invalid trail consumes only the lead byte.
std::string Cp932ToUtf8(std::string_view cp932);

// Unmappable characters become '?'. *exact is false when anything was replaced.
std::string Utf8ToCp932(std::string_view utf8, bool* exact = nullptr);

}  // namespace win::text
