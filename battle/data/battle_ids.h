// Battle data ids: 32-bit ids whose top byte is a type (0x01 commands, 0x02
// conditions, 0x0B skills with a kind byte, 0x10 unit serials, 0x13 passive
// entries, 0x24 field conditions, 0x28 condition classes), the helpers that
// read and compose them, the texts that name a side and a grid position in
// diagnostics, and the two six-value row helpers of the status computation.
#pragma once
#include <cstdint>
#include <string>

namespace ronsel::battle {

// Type bytes (bits 24 to 31) of the ids the battle model uses.
inline constexpr uint32_t kIdTypeCommand = 0x01;
inline constexpr uint32_t kIdTypeCondition = 0x02;
inline constexpr uint32_t kIdTypeSkill = 0x0B;
inline constexpr uint32_t kIdTypeSerial = 0x10;
inline constexpr uint32_t kIdTypePassive = 0x13;
inline constexpr uint32_t kIdTypeFieldCondition = 0x24;
inline constexpr uint32_t kIdTypeConditionClass = 0x28;

// The type byte of an id.
constexpr uint32_t data_id_type(int32_t id) noexcept { return uint32_t(id) >> 24; }

// Kind byte + 3 for a skill id (kinds 0 to 3 give 3 to 6), 0 for any other id.
int32_t data_id_kind(int32_t id);
// A skill id of kind 2 becomes the same index of kind 1; other skill ids stay;
// any other id gives 0.
int32_t data_id_normalize(int32_t id);
// The reverse twin: kind 1 becomes kind 2; other skill ids stay; other ids 0.
int32_t data_id_kind1_to_kind2(int32_t id);
// The passive entry of an id: 0 for 0, else the low 24 bits with type 0x13.
int32_t passive_id_of(int32_t id);
// Passive form: the passive entry of `id` with b in the low byte and c in bits
// 4 to 11 (0 when id is 0 or the low 16 bits would be empty).
int32_t make_data_id(int32_t id, int32_t b, int32_t c);
// Command form: 0x0101nnnn with b in bits 4 to 11 (0 for id 0).
int32_t make_data_id(int32_t id, int32_t b);

// Appends "none" (0), "pc" (1), "en" (2), else "group(<n>)".
std::string& side_text(std::string& out, int32_t side);
std::string side_text(int32_t side);

// Six floats scaled by x, in place.
void six_values_scale(float (&values)[6], float x);
// a[i] += b[i], in place.
void six_values_add(float (&a)[6], const float (&b)[6]);

}  // namespace ronsel::battle
