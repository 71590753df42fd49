// The item and skill master records that the in-game menus read (their
// descriptions, prices, counts and flags), a member's record and strength.
// Records are packed to 4 bytes, as they are stored; texts are
// zero-terminated within their fields (a field that fills its width has no
// terminator), lines separated by CR, LF or "/".
#pragma once
#include <cstddef>
#include <cstdint>

namespace menus {

#pragma pack(push, 4)

// An item (548 bytes). The top byte of `id` is the item kind.
struct SItemData {
    static constexpr int kElements = 6;  // none, fire, water, wood, light, dark
    static constexpr int kStats = 7;     // HP, MP, attack, defence, intelligence, spirit, a seventh

    int32_t id;
    int32_t flags;      // bit 0 usable from the item list, bit 1 equipment, bit 2 may be sold, bit 3 needs a target
    int32_t buy_price;
    int32_t sell_price;
    int32_t max_count;  // the most pieces a party may hold
    double element_attack[kElements];
    double element_defence[kElements];
    double stat_bonus[kStats];
    uint8_t reserved[56];
    char name[32];
    char subtitle[32];
    char description[256];
};

// A skill (492 bytes).
struct SSkillData {
    static constexpr uint8_t kNoPowerLine = 0x01;
    static constexpr uint8_t kUsableHere = 0x04;
    static constexpr uint8_t kNeedsTarget = 0x08;
    static constexpr uint8_t kGrowsWithAttack = 0x10;
    static constexpr uint8_t kGrowsWithIntelligence = 0x20;

    int32_t id;
    uint8_t flags;
    uint8_t reserved0[3];
    char name[32];
    char sub_text[32];
    uint8_t reserved1[56];
    double attack_base;
    uint8_t reserved2[8];
    double intelligence_base;
    uint8_t reserved3[32];
    double attack_multiplier;
    uint8_t reserved4[8];
    double intelligence_multiplier;
    uint8_t reserved5[16];
    double rate;
    int32_t hits;
    char description[256];
};

// A party member's record (GetUnitData); the party data owns the bytes
// this does not name.
struct SUnitData {
    int32_t id;
    uint8_t reserved0[4];
    int32_t level;
    uint8_t reserved1[108];
    double max_hp;
    double max_mp;
    uint8_t reserved2[40];
    int32_t hp;
    int32_t mp;
};

#pragma pack(pop)

// A member's strength as the menus compare it (GetUnitStatus): now, or
// with an item in place of what the member wears. A value may be infinite
// (shown "∞"); the element rates are factors (1.0 = 100%), for none, fire,
// water, wood, light and dark.
struct SUnitStatus {
    static constexpr int kElements = 6;
    int32_t level = 0;
    int32_t remaining = 0;  // what the member still needs for the next level
    double hp = 0, mp = 0, attack = 0, defence = 0, intelligence = 0, spirit = 0;
    double element_attack[kElements] = {};
    double element_defence[kElements] = {};
};

static_assert(offsetof(SItemData, element_attack) == 20);
static_assert(offsetof(SItemData, element_defence) == 68);
static_assert(offsetof(SItemData, stat_bonus) == 116);
static_assert(offsetof(SItemData, name) == 228);
static_assert(offsetof(SItemData, subtitle) == 260);
static_assert(offsetof(SItemData, description) == 292);
static_assert(sizeof(SItemData) == 548);

static_assert(offsetof(SUnitData, level) == 8);
static_assert(offsetof(SUnitData, max_hp) == 120);
static_assert(offsetof(SUnitData, max_mp) == 128);
static_assert(offsetof(SUnitData, hp) == 176);
static_assert(offsetof(SUnitData, mp) == 180);
static_assert(sizeof(SUnitData) == 184);

static_assert(offsetof(SSkillData, flags) == 4);
static_assert(offsetof(SSkillData, name) == 8);
static_assert(offsetof(SSkillData, sub_text) == 40);
static_assert(offsetof(SSkillData, attack_base) == 128);
static_assert(offsetof(SSkillData, intelligence_base) == 144);
static_assert(offsetof(SSkillData, attack_multiplier) == 184);
static_assert(offsetof(SSkillData, intelligence_multiplier) == 200);
static_assert(offsetof(SSkillData, rate) == 224);
static_assert(offsetof(SSkillData, hits) == 232);
static_assert(offsetof(SSkillData, description) == 236);
static_assert(sizeof(SSkillData) == 492);

// The item kind: the top byte of the id.
inline int32_t ItemKind(int32_t id) { return int32_t(uint32_t(id) >> 24); }

}  // namespace menus
