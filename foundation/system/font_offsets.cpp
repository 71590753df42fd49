/*
 * Finds the vertical shift of a font face by trying a stored override first and then scanning a
 * built-in table. Overrides live in the settings store with the face name as the value name, and
 * reading, writing and deleting share one section. Nothing is cached, so a changed override takes
 * effect at the next lookup.
 */
#include "foundation/system/font_offsets.h"

#include <cmath>
#include <cstring>

#include "foundation/system/settings.h"

// Faces are CP932 texts.
const font_offset_row_t font_offset_table[kFontOffsetRows] = {
    {"Cambria Math", 2.48f},
    {"Candara", 0.07f},
    {"Gabriola", 0.5f},
    {"Gadugi", -0.07f},
    {"Lucida Sans Unicode", 0.0f},
    {"Malgun Gothic", 0.16f},
    {"Microsoft Himalaya", -0.07f},
    {"Microsoft JhengHei", -0.07f},
    {"Microsoft New Tai Lue", 0.16f},
    {"Microsoft Sans Serif", 0.16f},
    {"Microsoft Tai Le", 0.16f},
    {"Microsoft YaHei", 0.16f},
    {"Microsoft YaHei UI", 0.21f},
    {"MS Reference Sans Serif", 0.16f},
    {"MV Boli", 0.0f},
    {"PMingLiU-ExtB", 0.0f},
    {"Sitka Banner", 0.38f},
    {"Sitka Display", 0.38f},
    {"Sitka Heading", 0.38f},
    {"Sitka Small", 0.43f},
    {"Sitka Subheading", 0.38f},
    {"Sitka Text", 0.38f},
    {"\x8C\xB9\x83m\x8Ap\x83S\x83V\x83" "b\x83N ExtraLight", 0.25f},  // 源ノ角ゴシック ExtraLight
    {"\x8C\xB9\x83m\x8Ap\x83S\x83V\x83" "b\x83N Light", 0.2f},  // 源ノ角ゴシック Light
    {"\x8C\xB9\x83m\x8Ap\x83S\x83V\x83" "b\x83N Normal", 0.2f},  // 源ノ角ゴシック Normal
    {"\x8C\xB9\x83m\x8Ap\x83S\x83V\x83" "b\x83N Regular", 0.2f},  // 源ノ角ゴシック Regular
    {"\x8C\xB9\x83m\x8Ap\x83S\x83V\x83" "b\x83N Medium", 0.25f},  // 源ノ角ゴシック Medium
    {"\x8C\xB9\x83m\x8Ap\x83S\x83V\x83" "b\x83N Bold", 0.3f},  // 源ノ角ゴシック Bold
    {"\x8C\xB9\x83m\x8Ap\x83S\x83V\x83" "b\x83N Heavy", 0.34f},  // 源ノ角ゴシック Heavy
};

namespace {
constexpr const char* kSection = "v1_font";
}

float get_font_vertical_offset(const char* face, bool use_stored) {
    if (!face) return 0.0f;
    if (use_stored) {
        float stored = 0.0f;
        win::DWORD size = 0;
        // The size must match because a shorter value would fill only part of the float. A stored
        // 0 is a valid override: it gives Gabriola 0 instead of its built-in 0.5.
        if (read_setting_raw(SETTINGS_ROOT_COMMON, kSection, face, &stored, 4, &size) && size == 4 &&
            !std::isnan(stored))
            return stored;
    }
    for (const font_offset_row_t& row : font_offset_table) {
        if (std::strcmp(row.face, face) == 0) return row.shift;
    }
    return 0.0f;
}

int set_font_vertical_offset(const char* face, float shift) {
    if (!face) return 0;
    // The float's four bytes are stored unconverted under a DWORD type, so 0.5 appears in the
    // registry as 0x3F000000; the getter reads the same bytes back.
    return write_setting_raw(SETTINGS_ROOT_COMMON, kSection, face, win::REG_DWORD, &shift, 4);
}

int delete_font_vertical_offset(const char* face) {
    if (!face) return 0;
    return delete_setting_raw(SETTINGS_ROOT_COMMON, kSection, face);
}
