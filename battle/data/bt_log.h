// Log lines of the battle data: "battle\<source>(<line>): error: <text>".
// Data strings (names, keys, printed values) go through printable_log_text
// first, so control characters in a file cannot forge or break log lines.
#pragma once
#include "foundation/values/logstream.h"

namespace ronsel::btlog {

inline constexpr const char* kData = "battle\\btData";
inline constexpr const char* kText = "battle\\btText";
inline constexpr const char* kConfig = "battle\\btConfig";

}  // namespace ronsel::btlog
