/*
 * Takes ids apart and puts them together with masks and shifts on unsigned copies, so no sign bits
 * enter the shifts. The skill helpers first test the type byte and answer 0 for other types; the
 * composing helpers also answer 0 for id 0.
 */
#include "battle/data/battle_ids.h"

namespace ronsel::battle {

namespace {
constexpr bool is_skill_id(uint32_t u) { return (u >> 24) == kIdTypeSkill; }
constexpr uint32_t kind_of(uint32_t u) { return (u >> 16) & 0xFF; }
}  // namespace

// The added 3 keeps a skill of kind 0 (result 3) apart from a non-skill id (result 0).
int32_t data_id_kind(int32_t id) {
    uint32_t u = uint32_t(id);
    return is_skill_id(u) ? int32_t(kind_of(u)) + 3 : 0;
}

int32_t data_id_normalize(int32_t id) {
    uint32_t u = uint32_t(id);
    if (!is_skill_id(u)) return 0;
    if (kind_of(u) == 2) return int32_t(0x0B010000u | (u & 0xFFFF));
    return id;
}

int32_t data_id_kind1_to_kind2(int32_t id) {
    uint32_t u = uint32_t(id);
    if (!is_skill_id(u)) return 0;
    if (kind_of(u) == 1) return int32_t(0x0B020000u | (u & 0xFFFF));
    return id;
}

int32_t passive_id_of(int32_t id) {
    if (id == 0) return 0;
    return int32_t((uint32_t(id) & 0xFFFFFFu) | 0x13000000u);
}

// Only the low 16 bits of id survive, and the parts are ORed, so overlapping bits merge: id
// 0x0B010100, b 2, c 3 gives 0x13000132.
int32_t make_data_id(int32_t id, int32_t b, int32_t c) {
    uint32_t low = uint32_t(b) & 0xFF;
    uint32_t mid = (uint32_t(c) & 0xFF) << 4;
    if (id == 0 || ((uint32_t(id) | low | mid) & 0xFFFF) == 0) return 0;
    return int32_t(0x13000000u | ((uint32_t(id) | low) & 0xFFFF) | mid);
}

// Here b is shifted as well: id 5 with b 2 gives 0x01010025.
int32_t make_data_id(int32_t id, int32_t b) {
    if (id == 0) return 0;
    return int32_t(0x01010000u | ((uint32_t(b) & 0xFF) << 4) | (uint32_t(id) & 0xFFFF));
}

std::string& side_text(std::string& out, int32_t side) {
    switch (side) {
        case 0: return out += "none";
        case 1: return out += "pc";
        case 2: return out += "en";
        default: return out += "group(" + std::to_string(side) + ")";
    }
}

std::string side_text(int32_t side) {
    std::string s;
    return side_text(s, side);
}

void six_values_scale(float (&values)[6], float x) {
    for (float& v : values) v *= x;
}

void six_values_add(float (&a)[6], const float (&b)[6]) {
    for (int i = 0; i < 6; ++i) a[i] += b[i];
}

}  // namespace ronsel::battle
