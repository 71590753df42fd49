// Reading one position of a command line of an encounter (a list of values):
// each reader answers the fallback when the position is missing or of
// another kind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/values/value_tree.h"

namespace ronsel::battle::command_line {

inline int32_t int_at(const packed_value_t& line, size_t i, int32_t fallback) {
    auto [v, ok] = line.at(i).as_int32();
    return ok ? v : fallback;
}

inline uint32_t uint_at(const packed_value_t& line, size_t i, uint32_t fallback) {
    auto [v, ok] = line.at(i).as_uint32();
    return ok ? v : fallback;
}

// A 16-bit value; a larger one reads as the fallback.
inline uint16_t u16_at(const packed_value_t& line, size_t i, uint16_t fallback) {
    auto [v, ok] = line.at(i).as_uint32();
    return ok && v <= 0xFFFFu ? uint16_t(v) : fallback;
}

inline float real_at(const packed_value_t& line, size_t i, float fallback) {
    auto [v, ok] = line.at(i).as_float();
    return ok ? v : fallback;
}

inline double double_at(const packed_value_t& line, size_t i, double fallback) {
    auto [v, ok] = line.at(i).as_double_ok();
    return ok ? v : fallback;
}

inline bool bool_at(const packed_value_t& line, size_t i, bool fallback) {
    auto [v, ok] = line.at(i).as_bool();
    return ok ? v : fallback;
}

// A text position; anything else reads as the empty text.
inline std::string text_at(const packed_value_t& line, size_t i) {
    const packed_value_t& v = line.at(i);
    if (!v.is_string()) return {};
    auto [text, ok] = v.as_string_ok();
    return ok ? std::string(text.c_str()) : std::string();
}

}  // namespace ronsel::battle::command_line
