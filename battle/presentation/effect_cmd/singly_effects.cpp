/*
 * Turns effect ids and hit kinds into calls on the shared spawner table. One-shot effects and hit
 * marks are picked by number from static routine tables and run over the marks that a marker
 * yields; a hit can then also play one sound. Attendants instead live on as nodes advanced with
 * time: they spawn at a followed body, and each spawn returns the wait until the next. Two pieces
 * of shared state matter throughout: the effect sound volume, changed only around a spawn and then
 * put back, and the random generator, where the order of draws decides which value goes where.
 */
#include "battle/presentation/effect_cmd/singly_effects.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/presentation_opening.h"
#include "battle/system/unit_body.h"
#include "effect/effect_sound.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "media/sound/sound_names.h"
#include "rlib/core.h"
#include "rlib/puppet.h"

namespace ronsel::battle {

using effect::command_spawners;

namespace {

constexpr float kSinglyTwoPi = 6.28318530717958647692f;
constexpr float kQuarterTurn = 0.785398163397448f;  // pi / 4
// Longest sound name, in characters, that play_hit_mark passes on; a longer one is cut to its
// first 63 before it is checked and played.
constexpr size_t kHitMarkSoundLimit = 63;
// Highest valid id. The table has one slot more, because ids count from 1 and slot 0 stays null.
// Raising this without adding a routine leaves a null slot, which play_singly passes over.
constexpr int32_t kSinglyIds = 26;
constexpr int32_t kHitMarkKindCount = 55;

// Fetched anew at each use rather than kept by the routines, so a routine works with the table as
// it stands at the moment of the call.
const effect::command_spawners_t& cs_table() { return command_spawners(); }

// Runs the spawn with the effect sound volume set to `percent`, then puts
// back the volume found.
template <class F>
void with_singly_volume(int32_t percent, F&& spawn) {
    // The volume found is saved instead of a default being assumed, so a spawn that runs inside
    // another volume change returns to that outer value. Without the restore, later effects would
    // keep this volume, and after an attendant, which uses 0, they would stay at 0.
    const int32_t saved = GetEffectSoundVolume();
    SetEffectSoundVolume(percent);
    spawn();
    SetEffectSoundVolume(saved);
}

// Some effects pack two signed 16-bit numbers into one argument. The cast through int16_t extends
// the sign: a half of 0x0003 gives 3, one of 0xFFFF gives -1. For 0x00500003 the high half gives
// 80, used as the volume in percent, and the low half gives 3, used as the effect's own value.
int32_t singly_low_half(int32_t argument) { return int32_t(int16_t(uint16_t(uint32_t(argument) & 0xFFFFu))); }
int32_t singly_high_half(int32_t argument) { return int32_t(int16_t(uint16_t(uint32_t(argument) >> 16))); }
// |argument|, the most negative one taken as the largest.
// The value handed to a number popup for the argument: |argument| where it
// fits 32 bits; the most negative argument is handed as it stands, and the
// popup shows its magnitude, 2147483648, worked out in 64 bits
// (PopupMagnitude). The sign of the argument goes as the big flag.
int32_t singly_magnitude(int32_t argument) {
    // Negating the most negative int32_t overflows, which is undefined, so that value leaves
    // before the negation. Otherwise -250 becomes 250 and 0 stays 0.
    if (argument == std::numeric_limits<int32_t>::min()) return argument;
    return argument < 0 ? -argument : argument;
}

// Fields not set here keep whatever SpawnRequest starts with. The use of value_a and value_b
// depends on the effect; the callers here put the argument, or its low half, or zero in the first.
SpawnRequest singly_spawn_request(int32_t effect_id, const D3DXVECTOR3& p, float scale, float a, float b) {
    SpawnRequest r;
    r.effect_id = effect_id;
    r.position = p;
    r.scale = scale;
    r.value_a = a;
    r.value_b = b;
    return r;
}

// ---- the singly table: (position, record, scale, argument)

using singly_routine_t = void (*)(const D3DXVECTOR3&, const bt_singly_t&, float, int32_t);

// The routines share one signature although each uses only part of it: none reads the record, and
// several ignore the scale or the argument. The lambdas capture nothing, which is what lets them
// sit in a table of plain function pointers. The place in the list is the id, so inserting a
// routine in the middle would renumber all that follow.
singly_routine_t singly_routine(int32_t id) {
    static const singly_routine_t table[kSinglyIds + 1] = {
        nullptr,
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t a) {
            // The caller has to pack a volume for this effect. A bare argument of 3 has a high
            // half of 0 and so spawns at volume 0, while 0x00640003 spawns at volume 100 with the
            // value 3.
            with_singly_volume(singly_high_half(a), [&] { cs_table().SpawnCombo_Id5(p, x, singly_low_half(a)); });
        },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t a) {
            with_singly_volume(singly_high_half(a),
                              [&] { cs_table().SpawnCombo_Id338(singly_spawn_request(338, p, x, float(singly_low_half(a)), 0.5f)); });
        },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t a) {
            // No volume is packed here: the whole argument becomes value_a, and the effect spawns
            // at the volume already in force.
            cs_table().SpawnAria(singly_spawn_request(136, p, x, float(a), 0.5f));
        },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float, int32_t a) {
            with_singly_volume(singly_high_half(a), [&] { cs_table().SpawnConcentrate_Id414(p, singly_low_half(a)); });
        },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float, int32_t a) {
            with_singly_volume(singly_high_half(a), [&] { cs_table().SpawnConcentrate_Id415(p, singly_low_half(a)); });
        },
        [](const D3DXVECTOR3&, const bt_singly_t&, float, int32_t a) {
            // The halves are taken unsigned here, unlike in the volume-packing routines: 0xFFFF
            // arrives as 65535, not -1. The singly_low_half and singly_high_half helpers would
            // therefore change the result.
            cs_table().SpawnCutIn(int32_t(uint32_t(a) & 0xFFFFu), int32_t(uint32_t(a) >> 16), 1.0f, 0);
        },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float, int32_t a) { cs_table().SpawnConcentrate_Id6(p, a); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnCombo_Id7(p, x, true); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnCombo_Id8(p, x, true); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnMagicSquare(p, x); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnCombo_Id10(p, x); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnDowner_Id364(p, x); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnRevival_Id25(p, x, 1); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnBillboards_Id26(p, x); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float, int32_t) { cs_table().SpawnPopupMiss(p); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float, int32_t) { cs_table().SpawnPopupLevelUp(p); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float, int32_t a) { cs_table().SpawnPopupNumber0(p, singly_magnitude(a), a < 0); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float, int32_t a) { cs_table().SpawnPopupNumber2(p, singly_magnitude(a), a < 0); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float, int32_t a) { cs_table().SpawnPopupNumber1(p, singly_magnitude(a), a < 0); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float, int32_t a) { cs_table().SpawnPopupNumber3(p, singly_magnitude(a), a < 0); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float, int32_t a) { cs_table().SpawnPopupNumber4(p, singly_magnitude(a), a < 0); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnBillboards_Id35(p, x); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnDowner_Id365(p, x); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnBatFailItem_Id371(p, x); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnBatPoison_Id34(p, x); },
        [](const D3DXVECTOR3& p, const bt_singly_t&, float x, int32_t) { cs_table().SpawnBatPoison_Id29(p, x); },
    };
    // The range is tested before the index is used, so an id outside 1 to 26 gives null instead of
    // a read past the table.
    return id >= 1 && id <= kSinglyIds ? table[id] : nullptr;
}

// ---- the hit-mark table: the second spawner of a pair gets twice the scale
// and the same angle.

using plain_spawner_t = void (*)(const D3DXVECTOR3&, float);
using angled_spawner_t = void (*)(const D3DXVECTOR3&, float, float);

using hm_cs_t = effect::command_spawners_t;

// The spawner is a template argument, a pointer to a member of the spawner table. Each instance is
// thus an ordinary function that fits hitmark_routine_t, while the member itself is read from the
// table only when the mark is made.
template <plain_spawner_t hm_cs_t::*A>
bool hm_command_mark(const D3DXVECTOR3& p, float x) {
    (cs_table().*A)(p, x);
    // False means that this kind asks for no burst of its own; force_burst in play_hit_mark can
    // still add one.
    return false;
}
// Asks for a new angle at each call, so two units struck by the same hit can get marks turned
// differently.
template <angled_spawner_t hm_cs_t::*A>
bool angled_hm_command_mark(const D3DXVECTOR3& p, float x) {
    (cs_table().*A)(p, x, effect::random_angle());
    return false;
}
// Takes the same angle, 45 degrees, for each mark, with no random draw.
template <angled_spawner_t hm_cs_t::*A>
bool hm_quarter_mark(const D3DXVECTOR3& p, float x) {
    (cs_table().*A)(p, x, kQuarterTurn);
    return false;
}
template <int32_t Colour>
bool hm_colour_mark(const D3DXVECTOR3& p, float x) {
    // The colour code is fixed per instance, so the five coloured kinds share this body and the
    // routine signature needs no colour parameter.
    cs_table().SpawnBillboards_Id468(p, x, Colour);
    return false;
}
// Pairs, with or without the burst.
template <plain_spawner_t hm_cs_t::*A, plain_spawner_t hm_cs_t::*B, bool Burst>
bool hm_pair_mark(const D3DXVECTOR3& p, float x) {
    const hm_cs_t& t = cs_table();
    (t.*A)(p, x);
    (t.*B)(p, 2 * x);
    // Burst affects only this return value; both spawns happen either way. With x = 1.5 the first
    // spawner gets 1.5 and the second 3.0.
    return Burst;
}
template <angled_spawner_t hm_cs_t::*A, angled_spawner_t hm_cs_t::*B, bool Burst>
bool angled_hm_pair_mark(const D3DXVECTOR3& p, float x) {
    // Drawn once and kept, so that both halves of the pair are turned alike. Asking again for the
    // second spawner would let the two drift apart.
    const float a = effect::random_angle();
    const hm_cs_t& t = cs_table();
    (t.*A)(p, x, a);
    (t.*B)(p, 2 * x, a);
    return Burst;
}

// Indexed by hit kind, with slot 0 null, so the order is part of the data's meaning and must not
// shift. Pairs come twice in a row, first without the burst and then with it, as in 9 and 10.
// Kinds 2 and 24 lead to the same spawner.
const hitmark_routine_t kHitmarkTable[kHitMarkKindCount + 1] = {
    nullptr,
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id179>,                                         // 1
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id11>,                                         // 2
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id12>,                                         // 3
    &hm_colour_mark<1>, &hm_colour_mark<6>, &hm_colour_mark<4>, &hm_colour_mark<2>, &hm_colour_mark<3>,  // 4 to 8
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id11, &hm_cs_t::SpawnBillboards_Id12, false>,  // 9
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id11, &hm_cs_t::SpawnBillboards_Id12, true>,   // 10
    &angled_hm_command_mark<&hm_cs_t::SpawnBillboards_Id13>,                                  // 11
    &angled_hm_command_mark<&hm_cs_t::SpawnBillboards_Id14>,                                  // 12
    &angled_hm_pair_mark<&hm_cs_t::SpawnBillboards_Id13, &hm_cs_t::SpawnBillboards_Id14, false>,  // 13
    &angled_hm_pair_mark<&hm_cs_t::SpawnBillboards_Id13, &hm_cs_t::SpawnBillboards_Id14, true>,   // 14
    &angled_hm_command_mark<&hm_cs_t::SpawnBillboards_Id15>,                                  // 15
    &angled_hm_command_mark<&hm_cs_t::SpawnBillboards_Id16>,                                  // 16
    &angled_hm_pair_mark<&hm_cs_t::SpawnBillboards_Id15, &hm_cs_t::SpawnBillboards_Id16, false>,  // 17
    &angled_hm_pair_mark<&hm_cs_t::SpawnBillboards_Id15, &hm_cs_t::SpawnBillboards_Id16, true>,   // 18
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id17>,                                         // 19
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id18>,                                         // 20
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id17, &hm_cs_t::SpawnBillboards_Id18, false>,  // 21
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id17, &hm_cs_t::SpawnBillboards_Id18, true>,   // 22
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id444>,                                         // 23
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id11>,                                         // 24
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id168>,                                         // 25
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id11, &hm_cs_t::SpawnBillboards_Id168, false>,  // 26
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id11, &hm_cs_t::SpawnBillboards_Id168, true>,   // 27
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id169>,                                         // 28
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id170>,                                         // 29
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id169, &hm_cs_t::SpawnBillboards_Id170, false>,  // 30
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id169, &hm_cs_t::SpawnBillboards_Id170, true>,   // 31
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id171>,                                         // 32
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id172>,                                         // 33
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id171, &hm_cs_t::SpawnBillboards_Id172, false>,  // 34
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id171, &hm_cs_t::SpawnBillboards_Id172, true>,   // 35
    &angled_hm_command_mark<&hm_cs_t::SpawnBillboards_Id173>,                                  // 36
    &angled_hm_command_mark<&hm_cs_t::SpawnBillboards_Id174>,                                  // 37
    &angled_hm_pair_mark<&hm_cs_t::SpawnBillboards_Id173, &hm_cs_t::SpawnBillboards_Id174, false>,  // 38
    &angled_hm_pair_mark<&hm_cs_t::SpawnBillboards_Id173, &hm_cs_t::SpawnBillboards_Id174, true>,   // 39
    &angled_hm_command_mark<&hm_cs_t::SpawnBillboards_Id175>,                                  // 40
    &angled_hm_command_mark<&hm_cs_t::SpawnBillboards_Id176>,                                  // 41
    &angled_hm_pair_mark<&hm_cs_t::SpawnBillboards_Id175, &hm_cs_t::SpawnBillboards_Id176, false>,  // 42
    &angled_hm_pair_mark<&hm_cs_t::SpawnBillboards_Id175, &hm_cs_t::SpawnBillboards_Id176, true>,   // 43
    &angled_hm_command_mark<&hm_cs_t::SpawnBillboards_Id177>,                                  // 44
    &angled_hm_command_mark<&hm_cs_t::SpawnBillboards_Id178>,                                  // 45
    &angled_hm_pair_mark<&hm_cs_t::SpawnBillboards_Id177, &hm_cs_t::SpawnBillboards_Id178, false>,  // 46
    &angled_hm_pair_mark<&hm_cs_t::SpawnBillboards_Id177, &hm_cs_t::SpawnBillboards_Id178, true>,   // 47
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id180>,                                         // 48
    &hm_command_mark<&hm_cs_t::SpawnBillboards_Id181>,                                         // 49
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id180, &hm_cs_t::SpawnBillboards_Id181, false>,  // 50
    &hm_pair_mark<&hm_cs_t::SpawnBillboards_Id180, &hm_cs_t::SpawnBillboards_Id181, true>,   // 51
    &hm_quarter_mark<&hm_cs_t::SpawnBillboards_Id182>,                                        // 52
    &hm_quarter_mark<&hm_cs_t::SpawnBillboards_Id183>,                                        // 53
    &hm_quarter_mark<&hm_cs_t::SpawnBillboards_Id458>,                                        // 54
    &hm_quarter_mark<&hm_cs_t::SpawnBillboards_Id459>,                                        // 55
};

// ---- the attendant table: (position, value) -> seconds until the next call

double attendant_never_again(const D3DXVECTOR3&, float) { return std::numeric_limits<double>::max(); }

// The returned 0.04 seconds is the wait until the next puff, so about 25 a second at most; the
// frame rate can make it fewer, as an attendant spawns once per advance at the most.
template <D3DCOLOR Colour>
double attendant_element_smoke(const D3DXVECTOR3& p, float x) {
    cs_table().SpawnElementSmoke(p, x, Colour, 0.6);
    return 0.04;
}
// The value serves twice, once divided by 0.6 and once as it stands: 1.2 is passed on as 2.0 and
// 1.2. The next call follows after 0.1 seconds.
template <uint32_t Kind>
double attendant_element_balls(const D3DXVECTOR3& p, float x) {
    cs_table().SpawnElementBalls(p, x / 0.6f, x, Kind);
    return 0.1;
}

// Slot 0 belongs to id 201, so the size of 16 and the range test in attendant_spawner have to
// change together. Ids 204 and 211 hold a place but spawn nothing.
const attendant::attendant_spawner_t kAttendantTable[16] = {
    [](const D3DXVECTOR3& p, float x) {  // 201
        cs_table().SpawnBallBurst(p, x);
        return 0.05;
    },
    [](const D3DXVECTOR3& p, float x) {  // 202
        cs_table().SpawnAria(singly_spawn_request(136, p, x, 0.0f, 0.05f));
        return 0.05;
    },
    [](const D3DXVECTOR3& p, float x) {  // 203
        cs_table().SpawnBallStreak(p, x);
        return 0.05;
    },
    &attendant_never_again,                   // 204
    &attendant_element_smoke<0xE6C83232u>,    // 205
    &attendant_element_smoke<0xB4C86432u>,    // 206
    &attendant_element_smoke<0xA0969632u>,    // 207
    &attendant_element_smoke<0xFF3232C8u>,    // 208
    &attendant_element_smoke<0xA064F064u>,    // 209
    &attendant_element_smoke<0xA06464C8u>,    // 210
    &attendant_never_again,                   // 211
    &attendant_element_balls<1>,              // 212
    &attendant_element_balls<6>,              // 213
    &attendant_element_balls<4>,              // 214
    &attendant_element_balls<2>,              // 215
    &attendant_element_balls<3>,              // 216
};

}  // namespace


// ---- singly effects

void play_singly(const singly_request_t& request, marker_t& marker, bool on_unit) {
    // Both a routine and a table record are required. Either one missing ends the call before the
    // marker is touched, with no message.
    const singly_routine_t routine = singly_routine(request.id);
    if (!routine) return;
    const bt_singly_t* record = effect::find_singly(request.id);
    if (!record) return;
    marker.for_each([&](mark_t& m) {
        win::D3DXVECTOR3 point;
        if (on_unit) {
            // A unit effect needs a body to take its height from, so marks that are only places
            // are skipped. With on_unit false the mark's position is used as it is and the
            // record's value plays no part.
            if (!m.unit) return;
            point = m.box_point(record->value);
        } else {
            point = m.position;
        }
        // Raises the point slightly above the spot found, in both cases.
        point.y += 0.01f;
        float scale = record->factor;
        // A negative factor means a size relative to the body instead of a fixed scale. The result
        // is the mean of the half-height d and d times the mark's size ratio, multiplied by the
        // factor without its sign. With d = 2, ratio 1.5 and factor -1 it is (3 + 2) * 0.5 * 1 =
        // 2.5; at ratio 1 it is simply d times 1.
        if (scale < 0.0f) {
            const float d = effect::body_half_height(m);
            scale = (m.ratio() * d + d) * 0.5f * -record->factor;
        }
        routine(point, *record, scale, request.argument);
    });
}

void play_singly_between(const singly_request_t& request, const win::D3DXVECTOR3& low,
                         const win::D3DXVECTOR3& high) {
    // The effect is placed at low, since the mark is played by position. The high corner is set
    // only to give the mark's box an extent, which matters for records whose scale follows the
    // body.
    mark_t m = mark_t::at(low);
    m.box_high = high;
    single_marker_t marker(m);
    play_singly(request, marker, false);
}

void play_effect_on(const singly_request_t& request, const unit_t& unit) {
    mark_t m;
    m.unit = &unit;
    // Makes the first read of the box or size fetch them from the unit. The position stays at the
    // origin, which does no harm because on_unit is true and the point comes from the box.
    m.stale = true;
    m.size = 1.0f;
    single_marker_t marker(m);
    play_singly(request, marker, true);
}

// ---- hit marks

hitmark_routine_t hitmark_routine(int32_t kind) {
    // Null for anything outside 1 to 55, including the 0 that play_hit_mark uses for no mark at
    // all.
    return kind >= 1 && kind <= kHitMarkKindCount ? kHitmarkTable[kind] : nullptr;
}

// The same colour codes as the prelude's singly effects.
int32_t burst_colour(int32_t element) { return presentation::prelude_element_code(element); }

// Makes the visible marks first and the sound second, and the two are independent: a kind without
// a routine still lets the sound play. A kind of -1 in the record hands the choice of mark to the
// acting unit's motion, just as a sound name of "*" does for the sound.
void play_hit_mark(const hit_record_t& record, const unit_t& acting, int32_t element, bool force_burst,
                   marker_t& marker) {
    // The acting unit's own hit mark: that of its current motion.
    const puppet::hm_entry_t* own = nullptr;
    // Stays null when the unit has no body or puppet; the steps below that use it allow for that.
    if (acting.body && acting.body->body().puppet) own = acting.body->body().puppet->current_hm();
    int32_t kind = record.kind;
    float scale = record.scale;
    // Kind and scale are replaced together. Without a current hit mark the kind becomes 0, which
    // has no routine, so nothing is drawn.
    if (kind == -1) {
        kind = own ? own->number : 0;
        scale = own ? own->first : 0.0f;
    }
    if (hitmark_routine_t routine = hitmark_routine(kind)) {
        marker.for_each([&](mark_t& m) {
            const unit_t* u = m.unit;
            if (!u || !u->body) return;  // a place, or nothing to stand about
            // Both draws come before the routine, which may draw an angle of its own from
            // random_angle. Changing the order, or drawing for skipped marks too, would give
            // different values for the same generator state.
            const float u1 = effect::random_fraction();
            const float u2 = effect::random_fraction();
            // The first fraction gives a direction around the unit, the second a height between a
            // quarter and three quarters of the way from anchor to top. For u1 = 0.25 and u2 =
            // 0.5, theta is pi / 2 and v is 0.5: the mark sits halfway up, moved 2 units along z
            // and practically none along x.
            const float theta = u1 * kSinglyTwoPi, v = 0.25f + 0.5f * u2;
            const win::D3DXVECTOR3 base = u->anchor_position(), top = u->grid_point(1.0f);
            win::D3DXVECTOR3 p = base;
            if (!(base.x == top.x && base.y == top.y && base.z == top.z)) p = base + (top - base) * v;
            // Moves the mark onto a circle of radius 2 in the horizontal plane, so it stands
            // beside the body's axis and not inside it. The radius does not grow with the unit's
            // size.
            p.x += 2.0f * std::cos(theta);
            p.z += 2.0f * std::sin(theta);
            const bool burst = routine(p, scale);
            // The burst goes to the same point as the mark, once, even when both the kind and the
            // caller ask for it.
            if (burst || force_burst) command_spawners().SpawnConcentrate_Id6(p, burst_colour(element));
        });
    }
    if (marker.empty()) return;  // nothing was hit: no sound either
    std::optional<hit_record_t> own_record;
    // Copies the motion's entry into the record form that hit_sound_of takes. The optional keeps
    // the copy alive while its address is in use.
    if (own) own_record = hit_record_t{own->number, own->first, std::string(own->text.c_str()), own->second};
    std::optional<hit_sound_t> sound = hit_sound_of(record, own_record ? &*own_record : nullptr);
    if (!sound) return;
    // The cut comes before the name check, so what is checked is exactly what is played.
    if (sound->name.size() > kHitMarkSoundLimit) sound->name.resize(kHitMarkSoundLimit);
    // A non-null result is the reason for refusing the name. The refusal is logged and only the
    // sound is dropped, as the marks have already been made.
    if (const char* problem = resource_name_problem(sound->name)) {
        log_printf("%s", resource_name_refusal("hit sound", sound->name, problem).c_str());
        return;
    }
    sound::play_se(sound->name.c_str(), sound->volume, 0.0);
}

void play_hit_mark_on_units(const hit_record_t& record, const unit_t& acting, int32_t element, bool force_burst,
                            const std::vector<std::weak_ptr<unit_t>>& units) {
    // The live units are held for the call; the fallback mark has neither a
    // place nor a unit, so a list without live units marks nothing.
    std::vector<std::shared_ptr<unit_t>> live;
    // The vector is filled but not read again: its purpose is to keep the units alive. Marks hold
    // bare unit pointers, so without it a unit could be destroyed while its mark is still in use.
    for (const std::weak_ptr<unit_t>& weak : units)
        if (std::shared_ptr<unit_t> u = weak.lock()) live.push_back(std::move(u));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    weak_units_marker_t marker(&units, mark_t::at({nan, nan, nan}));
    play_hit_mark(record, acting, element, force_burst, marker);
}

// Settles the name and volume for a hit, or gives nothing when there is no sound to play. It plays
// nothing itself and needs no unit, only the two records.
std::optional<hit_sound_t> hit_sound_of(const hit_record_t& record, const hit_record_t* own) {
    hit_sound_t out{record.sound, double(record.volume)};
    // A name of "*" borrows the sound of the unit's own hit mark, and the two volumes multiply:
    // 0.5 in the record and 0.8 in the unit's entry give 0.4. Without an entry of its own there is
    // nothing to borrow.
    if (out.name == "*") {
        if (!own) return std::nullopt;
        out.name = own->sound;
        out.volume *= double(own->volume);
    }
    // Written as a negated comparison so that a NaN volume is turned away along with zero and
    // negative ones. It stands after the borrowing, so a borrowed empty name is caught as well.
    if (out.name.empty() || !(out.volume > 0.0)) return std::nullopt;
    return out;
}

// ---- attendants

namespace attendant {

// Does not return null: an unknown id gets the routine that spawns nothing and asks for the
// longest wait, so advance can call the result without a test.
attendant_spawner_t attendant_spawner(int32_t id) {
    return id >= 201 && id <= 216 ? kAttendantTable[id - 201] : &attendant_never_again;
}

// The timer starts at the smallest positive normal double, not at a negative number. The first
// advance with any ordinary elapsed time therefore spawns at once, while one with an elapsed time
// of zero does not.
attendant_t::attendant_t(int32_t id, float param, std::function<win::D3DXVECTOR3()> source)
    : source(std::move(source)),
      spawner(attendant_spawner(id)),
      param(param),
      timer(std::numeric_limits<double>::min()) {}

// Counts down and spawns at most once per call. The new wait replaces the timer and the overshoot
// is dropped: with a wait of 0.05 and steps of 0.016 the timer falls to 0.034, 0.018, 0.002 and
// -0.014, so the fourth step spawns.
void attendant_t::advance(inputter::state_t& state) {
    if (!state.running) return;
    timer -= state.elapsed;
    if (timer > 0.0) return;
    // A NaN in x is the agreed sign that there is no place to spawn at; a missing source function
    // is treated the same way.
    const win::D3DXVECTOR3 p = source ? source() : win::D3DXVECTOR3(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    if (std::isnan(p.x)) {
        // Ends the spawning for good in practice: subtracting frame times from the largest double
        // leaves it unchanged.
        timer = std::numeric_limits<double>::max();
        return;
    }
    // Attendants are silent.
    with_singly_volume(0, [&] { timer = spawner(p, param); });
}

// Creates an attendant that follows a body and enters it among the battle's advancers. The scale
// is settled once, here, but the position is asked for again at each spawn, so the effect moves
// with the body.
std::shared_ptr<attendant_t> attach_singly(core::core_t* battle, int32_t id, unit::detail::outer_t* body,
                                           float scale) {
    if (!battle || !body) return nullptr;
    float fraction = 0.0f;
    // A record is optional here, unlike in play_singly. Without one the fraction stays 0 and the
    // scale is used as given.
    if (const bt_singly_t* record = effect::find_singly(id)) {
        fraction = record->value;
        scale *= record->factor;
    }
    // Held weakly so that the attendant does not keep the body alive. Once the body is gone the
    // source returns NaN, and advance stops spawning.
    std::weak_ptr<unit::detail::inner_t> followed = body->inner();
    auto node = std::make_shared<attendant_t>(id, scale, [followed, fraction]() -> win::D3DXVECTOR3 {
        std::shared_ptr<unit::detail::inner_t> inner = followed.lock();
        if (!inner) return {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
        // A NaN fraction selects the ground under the body: its x and z, with y set to 0.
        if (std::isnan(fraction)) return {inner->position.x, 0.0f, inner->position.z};
        return inner->point_at(fraction);
    });
    battle->advancers.add_weak(std::static_pointer_cast<advancer::node_t>(node));
    return node;
}

}  // namespace attendant

}  // namespace ronsel::battle
