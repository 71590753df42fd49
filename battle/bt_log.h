// Log lines of the battle data: "battle\<source>(<line>): error: <text>".
// Data strings (names, keys, printed values) go through printable() first,
// so control characters in a file cannot forge or break log lines.
#pragma once
#include <string>
#include <string_view>

namespace ronsel::btlog {

inline constexpr const char* kData = "battle\\btData";
inline constexpr const char* kText = "battle\\btText";
inline constexpr const char* kConfig = "battle\\btConfig";

// The text with every control byte (below 0x20, and 0x7F) written as \xHH.
// Backslashes stay as they are: CP932 trail bytes may be 0x5C.
std::string printable(std::string_view text);

}  // namespace ronsel::btlog
