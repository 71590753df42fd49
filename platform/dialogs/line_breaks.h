// Lines of a text laid out to a width, as Japanese text is set: a line may
// break between any two characters (between words for Latin text), but a
// closing mark ("。", "、", "」", "）", "!", ...) never begins a line: it
// stays at the end of the line before, past the width if need be.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// `utf8` broken into lines no wider than `width` by `measure` (the width of
// a piece of text), except for the closing marks above; "\r\n" and "\n"
// always break. A character wider than the width alone gets a line of its own.
std::vector<std::string> BreakLines(std::string_view utf8, float width,
                                    const std::function<float(std::string_view)>& measure);

}  // namespace win
