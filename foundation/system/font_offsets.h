// Vertical shift of a font face within its line, a fraction of the font height
// (positive moves text down): a built-in table per face, overridden per face in
// the maker-wide settings key, section "v1_font".
#pragma once

struct font_offset_row_t {
    const char* face;  // CP932
    float shift;
};
inline constexpr int kFontOffsetRows = 29;
extern const font_offset_row_t font_offset_table[kFontOffsetRows];

// The stored override (when use_stored and it is exactly 4 bytes and not NaN),
// else the built-in shift of the face (exact, case-sensitive), else 0.
float get_font_vertical_offset(const char* face, bool use_stored);
// 1 when stored.
int set_font_vertical_offset(const char* face, float shift);
// 1 when no override remains.
int delete_font_vertical_offset(const char* face);
