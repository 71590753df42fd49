/*
 * Gathers units for the presentation, does its small arithmetic and reads loosely typed or raw
 * data into plain values. The collectors append to the caller's vector without clearing it, so
 * several calls add up, and they hold shared references that keep the units alive as long as the
 * vector. Reads of packed values fall back to a default instead of failing. Fields of a monster
 * record are mostly taken at fixed byte offsets, so the offset constants must match the record's
 * layout exactly.
 */
#include "battle/presentation/presentation_utils.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "battle/data/master_tables.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/presentation_services.h"
#include "foundation/values/logstream.h"
#include "foundation/values/numeric.h"
#include "foundation/values/value_tree.h"

namespace ronsel::battle::presentation {

namespace {

// The null test comes before the rule is asked, so a rule can take its unit by reference.
template <class Keep>
void walk_units(core::core_t& battle, unit_refs_t& out, Keep keep) {
    battle_system().for_each_unit(battle, [&](const unit_ref& unit) {
        if (unit && keep(*unit)) out.push_back(unit);
    });
}

}  // namespace

void all_units(core::core_t& battle, unit_refs_t& out) {
    walk_units(battle, out, [](const unit::unit_t&) { return true; });
}

void player_units(core::core_t& battle, unit_refs_t& out) {
    walk_units(battle, out, [](const unit::unit_t& u) { return battle_system().side(u) == 1; });
}

// Tests for "not side 1" rather than for one enemy number, so together with player_units it covers
// each unit exactly once, whatever other side values occur.
void enemy_units(core::core_t& battle, unit_refs_t& out) {
    walk_units(battle, out, [](const unit::unit_t& u) { return battle_system().side(u) != 1; });
}

// A null left_out equals no living unit, so nothing is left out.
void target_units(const calculator::action_view_t& result, unit_refs_t& out) {
    target_units_except(result, nullptr, out);
}

void target_units_except(const calculator::action_view_t& result, const unit::unit_t* left_out, unit_refs_t& out) {
    out.reserve(out.size() + result.targets.size());
    // The lock both tests that the unit still exists and keeps it alive for the list. A unit named
    // by two entries is added twice.
    for (const auto& entry : result.targets)
        if (unit_ref unit = entry.unit.lock(); unit && unit.get() != left_out) out.push_back(std::move(unit));
}

// With period 360, a = 10 and b = 350: a is raised to 370, the difference 20 plus 180 is 200, and
// taking 180 off again gives 20, the short way round. Exactly opposite angles give -180, not 180.
double angle_difference(double a, double b, double period) {
    double half = period * 0.5;
    double ap = fmod_positive(a, period);
    double bp = fmod_positive(b, period);
    if (ap < bp) ap += period;
    return fmod_positive(ap - bp + half, period) - half;
}

// x0 and x1 must differ unless y0 equals y1, which returns before the division. For example 5 from
// [0, 10] onto [20, 40] gives 30.
double remap(double x, double x0, double x1, double y0, double y1) {
    if (y0 == y1) return y0;
    return (x - x0) / (x1 - x0) * (y1 - y0) + y0;
}

// The bounds are sorted first so that a falling range works too: 15 from [0, 10] onto [1, 0] gives
// -0.5, which is raised to 0. A NaN passes both comparisons and comes back as NaN.
float remap_clamped(float x, float x0, float x1, float y0, float y1) {
    float r = y0 == y1 ? y0 : (x - x0) / (x1 - x0) * (y1 - y0) + y0;
    float lo = y0 < y1 ? y0 : y1;
    float hi = y0 < y1 ? y1 : y0;
    if (r < lo) return lo;
    if (r > hi) return hi;
    return r;
}

// The fraction is not clamped: 25 between 10 and 20 gives 1.5. a and b must differ.
double inverse_lerp(double x, double a, double b) { return (x - a) / (b - a); }

// Comparisons with NaN are false, so a is returned when either value is NaN.
float min_of(float a, float b) { return a > b ? b : a; }

double next_after(double x, double toward) { return std::nextafter(x, toward); }

// x goes first and z second, which measures from +z: (1, 0, 0) gives about 1.571. The height y is
// ignored.
float yaw_of(const win::D3DXVECTOR3& v) { return float(std::atan2(double(v.x), double(v.z))); }

float length_of(const win::D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

double not_a_number() { return std::numeric_limits<double>::quiet_NaN(); }

// Equal points return before t is used, so they come back exactly, without rounding. t is not
// clamped, and a value above 1 goes past b.
win::D3DXVECTOR3 lerp_point(const win::D3DXVECTOR3& a, const win::D3DXVECTOR3& b, float t) {
    if (a.x == b.x && a.y == b.y && a.z == b.z) return a;
    return win::D3DXVECTOR3((b.x - a.x) * t + a.x, (b.y - a.y) * t + a.y, (b.z - a.z) * t + a.z);
}

// 1 gives bit 0, 32 gives bit 31, 33 wraps to bit 0 again and -1 gives bit 30.
uint32_t bit_of_index(int32_t n) {
    if (n == 0) return 0;
    // (n - 1) mod 32 in two's complement: a negative index wraps instead of
    // shifting by a negative amount. The subtraction runs unsigned so that
    // the lowest int32 does not overflow.
    uint32_t shift = (uint32_t(n) - 1u) & 31u;
    return uint32_t(1) << shift;
}

// The conversion flag decides, not the value: a stored 0 that converts is returned as 0 and does
// not bring in the fallback.
float float_or(const packed_value_t& value, float fallback) {
    auto [v, ok] = value.as_float();
    return ok ? v : fallback;
}

double double_or(const packed_value_t& value, double fallback) {
    auto [v, ok] = value.as_double_ok();
    return ok ? v : fallback;
}

int32_t int_or(const packed_value_t& value, int32_t fallback) {
    auto [v, ok] = value.as_int32();
    return ok ? v : fallback;
}

bool bool_or(const packed_value_t& value, bool fallback) {
    auto [v, ok] = value.as_bool();
    return ok ? v : fallback;
}

const bt_monster_t* find_monster(int32_t id) { return find_bt_monster(id); }

void load_monsters() { (void)bt_table_bytes(bt_table::monster); }

namespace {
// Byte offsets and sizes within the record. The fields lie end to end, for example the voice at 4
// with 32 bytes ends where the delay begins at 36.
constexpr size_t kVoiceAt = 4, kVoiceBytes = 32, kDelayAt = 36;
constexpr size_t kFigureScaleAt = 44, kEffectIdAt = 48, kEffectHeightAt = 52, kIdleAt = 56, kEntranceAt = 88,
                 kFollowAt = 120, kMotionBytes = 32, kFollowDelayAt = 152, kBaseXAt = 156, kBaseYAt = 160;

// A text of the record: at most `limit` bytes, up to its first zero.
std::string monster_text_at(const bt_monster_t& record, size_t at, size_t limit) {
    const char* bytes = reinterpret_cast<const char*>(&record) + at;
    // The limit matters for a text that fills its whole field, since no zero byte then marks its
    // end.
    size_t n = 0;
    while (n < limit && bytes[n] != '\0') ++n;
    return std::string(bytes, n);
}

template <class T>
T monster_value_at(const bt_monster_t& record, size_t at) {
    // Copying the bytes avoids reading through a pointer of the wrong type or alignment. T must be
    // a plain type that can be copied bytewise.
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + at, sizeof value);
    return value;
}

std::string monster_motion_at(const bt_monster_t& record, size_t at) {
    std::string name = monster_text_at(record, at, kMotionBytes);
    // An empty name is a normal "none" and passes without a log line; a refused name is logged
    // with the record's id and the rest of the record is still used.
    if (name.empty() || is_bare_data_name(name)) return name;
    log_error_line("battle\\presentation", __LINE__,
                   "btMonster " + std::to_string(record.id) + ": a motion name that is no bare name is ignored");
    return {};
}
}  // namespace

std::string monster_voice_name(const bt_monster_t& record) { return monster_text_at(record, kVoiceAt, kVoiceBytes); }

float monster_call_delay(const bt_monster_t& record) { return monster_value_at<float>(record, kDelayAt); }

monster_display_t monster_display(const bt_monster_t& record) {
    monster_display_t d;
    d.picture = record.presentation;
    d.figure_scale = monster_value_at<float>(record, kFigureScaleAt);
    d.effect_id = monster_value_at<int32_t>(record, kEffectIdAt);
    d.effect_height = monster_value_at<float>(record, kEffectHeightAt);
    d.idle = monster_motion_at(record, kIdleAt);
    d.entrance = monster_motion_at(record, kEntranceAt);
    d.follow = monster_motion_at(record, kFollowAt);
    d.follow_delay = monster_value_at<float>(record, kFollowDelayAt);
    d.base_x = monster_value_at<float>(record, kBaseXAt);
    d.base_y = monster_value_at<float>(record, kBaseYAt);
    d.flags = record.flags;
    return d;
}

int32_t monster_picture(const bt_monster_t& record) { return record.presentation; }

uint32_t monster_display_flags(const bt_monster_t& record) { return record.flags; }

}  // namespace ronsel::battle::presentation
