/*
 * Turns an effect id into a call of the matching spawner, picking the request fields that spawner
 * needs and adding fixed arguments where several ids share one. Each case wraps its call in a
 * lambda, and a pair of helpers reduces the spawners' differing return types to one owning handle:
 * filled for an object outside the effect table, null for one the table owns or for a spawner that
 * returns nothing. Names are first turned into ids and then take the same path. An id without a
 * case draws a grey marker instead, so a bad record shows on screen.
 */
#include "effect/spawners/effect_dispatcher.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "effect/classes/ground_fire.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_builders.h"
#include "effect/effect_table.h"
#include "effect/spawners/ailment_spawners.h"
#include "effect/spawners/billboard_spawners.h"
#include "effect/spawners/blade_skill_spawners.h"
#include "effect/spawners/composed_hit_spawners.h"
#include "effect/spawners/concentration_spawners.h"
#include "effect/spawners/crush_upper_spawners.h"
#include "effect/spawners/cut_in_motion.h"
#include "effect/spawners/dark_grand_marker_spawners.h"
#include "effect/spawners/fire_projectile_spawners.h"
#include "effect/spawners/flame_explosion_spawners.h"
#include "effect/spawners/gun_beam_spawners.h"
#include "effect/spawners/healing_spawners.h"
#include "effect/spawners/ice_wind_spawners.h"
#include "effect/spawners/popup_ball_spawners.h"
#include "effect/spawners/projectile_spawners.h"
#include "effect/spawners/smoke_dust_spawners.h"
#include "effect/spawners/spawn_conventions.h"
#include "effect/spawners/spin_combo_spawners.h"
#include "effect/spawners/stat_change_spawners.h"
#include "effect/spawners/thrust_spawners.h"
#include "effect/spawners/thunder_spawners.h"

namespace {

// Parameter A, B or the angle taken as a whole number: truncated towards
// zero, NaN as 0 and clamped to the 32-bit range so a wild record cannot
// make an out-of-range conversion. The spawners cap their own counts.
int32_t dispatch_whole(float v) {
    // NaN is the one value that does not equal itself. It has to be caught here, because it would
    // fail both range tests below and reach the cast, whose result would be undefined.
    if (!(v == v)) return 0;
    // The work is done in double because the largest 32-bit integer has no exact float form. 2.9
    // becomes 2, -2.9 becomes -2, and 3e9 is held at 2147483647; an infinity ends at the limit on
    // its own side.
    const double t = std::trunc(double(v));
    if (t <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (t >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(t);
}

// What a spawner handed back: an object in the effect table stays the
// table's (null here); one outside it (made for a holder, register mode 0)
// becomes the caller's owning handle, so a caller that drops it destroys it.
std::unique_ptr<CEffect> dispatch_adopt(CEffect* effect) {
    // Wrapping a registered object in a handle would give it two owners, and it would be deleted
    // twice. Null therefore covers two outcomes, an object the table holds and an object that was
    // never made, and a caller cannot tell them apart from the handle.
    if (!effect || effect->registered()) return nullptr;
    return std::unique_ptr<CEffect>(effect);
}

// Takes the handles of the marker spawners. Ownership is released first and judged afresh by the
// overload above, so an object that turned out to be registered would be left to the table and not
// destroyed here. The cast needs T to derive from CEffect. Spawners that return a raw pointer of a
// derived class use the overload above directly, since T cannot be deduced from a raw pointer.
template <class T>
std::unique_ptr<CEffect> dispatch_adopt(std::unique_ptr<T> effect) {
    return dispatch_adopt(static_cast<CEffect*>(effect.release()));
}

// Runs a spawner whatever it returns. The decltype looks at the call's type without running it,
// and the branch is chosen at compile time, so a void spawner never has to yield a value. In
// either branch the call runs exactly once, before this function returns.
template <class Call>
std::unique_ptr<CEffect> dispatch_take(const SpawnRequest&, Call&& call) {
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return nullptr;
    } else {
        return dispatch_adopt(call());
    }
}

// The grey marker shows where an effect without a spawner was asked for.
// Nobody holds it, so it goes into the effect table, which owns it until the
// mode's effects are cleared.
void dispatch_fallback(const SpawnRequest& r) {
    // The marker takes the request's own scale, so it stands about where and as large as the
    // effect that was asked for, in a colour set aside for this case.
    const D3DXVECTOR3 at = r.position;
    ::SpawnSmokeTest(&at, r.scale, kFallbackEffectColour);
}

}  // namespace

// 0 stands for no match and is also an id without a case in the switch. A new name needs a case in
// SpawnEffectById under the same id, and the comparison is exact, so "twinkle" gives 0.
int32_t EffectIdOfName(const char* name) {
    if (!name) return 0;
    if (std::strcmp(name, "Twinkle") == 0) return 476;
    if (std::strcmp(name, "WarpPoint") == 0) return 477;
    if (std::strcmp(name, "MagicBarrier") == 0) return 478;
    return 0;
}

// Works on a copy, so the caller's request keeps its own id; whatever id it carried is replaced by
// the one the name stands for. An unknown or null name becomes id 0 and ends in the grey fallback
// marker, whereas SpawnNamedMarker returns null for it without drawing anything.
std::unique_ptr<CEffect> SpawnEffectByName(const char* name, const SpawnRequest& request) {
    SpawnRequest r = request;
    r.effect_id = EffectIdOfName(name);
    return SpawnEffectById(r);
}

// The result is an ownership answer and not a success flag. Most objects belong to the effect
// table, so a null return is the usual outcome of an effect that was made. A handle that is not
// null must be kept for as long as the effect should live, because dropping it destroys the
// object.
std::unique_ptr<CEffect> SpawnEffectById(const SpawnRequest& r) {
    // One case per id, in the argument form of its spawner. Ids that share a
    // spawner call it with their own fixed arguments.
    switch (r.effect_id) {
        // The lambdas capture the request by reference. That holds because dispatch_take calls
        // them at once and does not store them; a deferred call would need its own copy of the
        // request.
        case 1: return dispatch_take(r, [&] { return SpawnExplode_Id1(r.position, r.scale); });
        // Ids 2 and 3 end in a fixed 0, so nothing in the request can change that last argument.
        case 2: return dispatch_take(r, [&] { return SpawnBillboards_Id2(r.position, r.scale, 0); });
        case 3: return dispatch_take(r, [&] { return SpawnSmoke_Id3(r.position, r.scale, 0); });
        case 4: return dispatch_take(r, [&] { return SpawnSmokeBall(r.position); });
        // Id 5 passes the request's option on, while ids 7 and 8 fix the same place at 1. An
        // option set in a record for 7 or 8 has no effect.
        case 5: return dispatch_take(r, [&] { return SpawnCombo_Id5(r.position, r.scale, r.option); });
        case 6: return dispatch_take(r, [&] { return SpawnConcentrate_Id6(r.position, r.option); });
        case 7: return dispatch_take(r, [&] { return SpawnCombo_Id7(r.position, r.scale, 1); });
        case 8: return dispatch_take(r, [&] { return SpawnCombo_Id8(r.position, r.scale, 1); });
        // SpawnMagicSquare returns nothing, so the caller gets null although the squares and
        // sparks were made. Every void spawner in this switch behaves the same way.
        case 9: return dispatch_take(r, [&] { return SpawnMagicSquare(r.position, r.scale); });
        case 10: return dispatch_take(r, [&] { return SpawnCombo_Id10(r.position, r.scale); });
        case 11: return dispatch_take(r, [&] { return SpawnBillboards_Id11(r.position, r.scale); });
        case 12: return dispatch_take(r, [&] { return SpawnBillboards_Id12(r.position, r.scale); });
        // Ids 13 to 16 take parameter A as the float it is, with its fraction kept. Ids 11 and 12
        // before them, and 17 and 18 after them, do not read it.
        case 13: return dispatch_take(r, [&] { return SpawnBillboards_Id13(r.position, r.scale, r.value_a); });
        case 14: return dispatch_take(r, [&] { return SpawnBillboards_Id14(r.position, r.scale, r.value_a); });
        case 15: return dispatch_take(r, [&] { return SpawnBillboards_Id15(r.position, r.scale, r.value_a); });
        case 16: return dispatch_take(r, [&] { return SpawnBillboards_Id16(r.position, r.scale, r.value_a); });
        case 17: return dispatch_take(r, [&] { return SpawnBillboards_Id17(r.position, r.scale); });
        case 18: return dispatch_take(r, [&] { return SpawnBillboards_Id18(r.position, r.scale); });
        // Widening parameter A to double does not filter it: a NaN or an infinity goes through
        // unchanged, unlike the values that pass through dispatch_whole. A spawner called in this
        // form has to guard itself, as SpawnByako_Id407 does with its own isfinite test.
        case 19: return dispatch_take(r, [&] { return SpawnProjectile_Id19(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 20: return dispatch_take(r, [&] { return SpawnHealing_Id20(r.position, r.scale, r.value_a); });
        case 21: return dispatch_take(r, [&] { return SpawnHealing_Id21(r.position, r.scale, r.value_a); });
        case 22: return dispatch_take(r, [&] { return SpawnHealing_Id22(r.position, r.scale, r.value_a); });
        case 23: return dispatch_take(r, [&] { return SpawnAreaHealing_Id23(r.position, r.scale, r.value_a); });
        case 24: return dispatch_take(r, [&] { return SpawnHealing_Id24(r.position, r.scale, r.value_a); });
        // Parameter A is a whole number for this spawner, so 3.9 arrives as 3. The healing ids
        // around it take the same field as a float, which means a record's A cannot be carried
        // from one id to another without checking the form.
        case 25: return dispatch_take(r, [&] { return SpawnRevival_Id25(r.position, r.scale, dispatch_whole(r.value_a)); });
        case 26: return dispatch_take(r, [&] { return SpawnBillboards_Id26(r.position, r.scale); });
        case 27: return dispatch_take(r, [&] { return SpawnCureBadStatus_Id27(r.position, r.scale); });
        case 28: return dispatch_take(r, [&] { return SpawnCureBadStatus_Id28(r.position, r.scale); });
        case 29: return dispatch_take(r, [&] { return SpawnBatPoison_Id29(r.position, r.scale); });
        case 30: return dispatch_take(r, [&] { return SpawnBatPoison_Id30(r.position, r.scale); });
        case 31: return dispatch_take(r, [&] { return SpawnSmoke_Id31(r.position, r.scale); });
        case 32: return dispatch_take(r, [&] { return SpawnSmoke_Id32(r.position, r.scale); });
        case 33: return dispatch_take(r, [&] { return SpawnSmoke_Id33(r.position, r.scale); });
        case 34: return dispatch_take(r, [&] { return SpawnBatPoison_Id34(r.position, r.scale); });
        case 35: return dispatch_take(r, [&] { return SpawnBillboards_Id35(r.position, r.scale); });
        case 36: return dispatch_take(r, [&] { return SpawnThunderBall_Id36(r.position, r.scale); });
        case 37: return dispatch_take(r, [&] { return SpawnBatFailItem_Id37(r.position, r.scale); });
        case 38: return dispatch_take(r, [&] { return SpawnDowner_Id38(r.position, r.scale); });
        case 39: return dispatch_take(r, [&] { return SpawnDowner_Id39(r.position, r.scale); });
        case 40: return dispatch_take(r, [&] { return SpawnDowner_Id40(r.position, r.scale); });
        // Ids 41 to 45, and 85 and 86 further down, pass a fixed 1 as the last argument. The later
        // uppers 357 to 361 receive the whole request instead.
        case 41: return dispatch_take(r, [&] { return SpawnUpper_Id41(r.position, r.scale, 1); });
        case 42: return dispatch_take(r, [&] { return SpawnUpper_Id42(r.position, r.scale, 1); });
        case 43: return dispatch_take(r, [&] { return SpawnUpper_Id43(r.position, r.scale, 1); });
        case 44: return dispatch_take(r, [&] { return SpawnUpper_Id44(r.position, r.scale, 1); });
        case 45: return dispatch_take(r, [&] { return SpawnUpper_Id45(r.position, r.scale, 1); });
        // From here to id 51 only the position is used. A scale in the request changes nothing for
        // these ids; id 52 is the next one to read it.
        case 46: return dispatch_take(r, [&] { return SpawnFire_Id46(r.position); });
        case 47: return dispatch_take(r, [&] { return SpawnFireStorm_Id47(r.position); });
        case 48: return dispatch_take(r, [&] { return SpawnEffectModel_Id48(r.position); });
        case 49: return dispatch_take(r, [&] { return SpawnGlaciation_Id49(r.position); });
        case 50: return dispatch_take(r, [&] { return SpawnEffectModel_Id50(r.position); });
        case 51: return dispatch_take(r, [&] { return SpawnThunderBall_Id51(r.position); });
        // Ids 52 and 54 have the same five-argument form: A as a whole number, a fixed 1, and a
        // flag that RequestFlagB takes from the request. The ids on either side, 51 and 53, call
        // the same family with the position alone.
        case 52: return dispatch_take(r, [&] { return SpawnThunderBall_Id52(r.position, r.scale, dispatch_whole(r.value_a), 1, RequestFlagB(r)); });
        case 53: return dispatch_take(r, [&] { return SpawnThunderBall_Id53(r.position); });
        case 54: return dispatch_take(r, [&] { return SpawnThunderBall_Id54(r.position, r.scale, dispatch_whole(r.value_a), 1, RequestFlagB(r)); });
        case 55: return dispatch_take(r, [&] { return SpawnRotateHit_Id55(r.position, r.scale); });
        case 56: return dispatch_take(r, [&] { return SpawnCrush_Id56(r.position, r.scale); });
        case 57: return dispatch_take(r, [&] { return SpawnWindSonic_Id57(r.position, r.scale); });
        case 58: return dispatch_take(r, [&] { return SpawnWindSonic_Id58(r.position, r.scale); });
        case 59: return dispatch_take(r, [&] { return SpawnTornado(r.position); });
        case 60: return dispatch_take(r, [&] { return SpawnFire_Id60(r.position, r.scale); });
        case 61: return dispatch_take(r, [&] { return SpawnSmoke_Id61(r.position); });
        // The direction is a single float, an angle, and not a vector. Effects that need an end
        // point read the target instead, as ids 63 and 64 do next.
        case 62: return dispatch_take(r, [&] { return SpawnHitThrust2_Id62(r.position, r.direction); });
        // Ids 63 and 64 pass parameter A first, then the two end points. The scale is left out, so
        // it has no influence on them.
        case 63: return dispatch_take(r, [&] { return SpawnBillboards_Id63(double(r.value_a), r.position, r.target); });
        case 64: return dispatch_take(r, [&] { return SpawnReppa(double(r.value_a), r.position, r.target); });
        case 65: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id65(r.position); });
        case 66: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id66(r.position); });
        // Id 67 always uses the upright axis and the fixed size written in its spawner. Id 200
        // makes the same class from the request's scale and direction, so use that one when either
        // has to vary.
        case 67: return dispatch_take(r, [&] { return SpawnGodPower_Id67(r.position); });
        case 68: return dispatch_take(r, [&] { return SpawnProjectile_Id68(double(r.value_a), r.position, r.target, r.scale); });
        // Ids 69 to 71 let the request choose the final flag. The same three spawners return
        // further down with the flag fixed: 0 for ids 244 to 246 and 334 to 336, and 1 for ids 281
        // to 283. A change to one of these spawners reaches four ids.
        case 69: return dispatch_take(r, [&] { return SpawnArrow_Id69(double(r.value_a), r.position, r.target, r.scale, RequestFlagB(r)); });
        case 70: return dispatch_take(r, [&] { return SpawnArrow_Id70(double(r.value_a), r.position, r.target, r.scale, RequestFlagB(r)); });
        case 71: return dispatch_take(r, [&] { return SpawnArrow_Id71(double(r.value_a), r.position, r.target, r.scale, RequestFlagB(r)); });
        // The drains 72, 81 and 82 run between position and target and take no time parameter.
        // They are called again, with the same arguments, by ids 323, 318 and 320.
        case 72: return dispatch_take(r, [&] { return SpawnDrain_Id72(r.position, r.target, r.scale); });
        // Id 73 has the argument order of id 19 with one more value at the end, a fixed 0.0.
        case 73: return dispatch_take(r, [&] { return SpawnProjectile_Id73(double(r.value_a), r.position, r.target, r.value_b, r.scale, 0.0); });
        // The three spawners of ids 74 to 76 are the most widely shared arrows here. Ids 232 to
        // 234, 272 to 274 and 331 to 333 repeat them in the same order, id 252 calls the one of 75
        // and id 386 the one of 76. Any change to their arguments or looks shows in all of these.
        case 74: return dispatch_take(r, [&] { return SpawnArrow_Id74(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 75: return dispatch_take(r, [&] { return SpawnArrow_Id75(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 76: return dispatch_take(r, [&] { return SpawnArrow_Id76(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        // Effect id 77 is an explosion. SpawnUpper_Cmd77 carries the same number but belongs to a
        // battle command and is not called from this switch.
        case 77: return dispatch_take(r, [&] { return SpawnExplosion_Id77(r.position, r.scale); });
        case 78: return dispatch_take(r, [&] { return SpawnFireball_Id78(double(r.value_a), r.position, r.target); });
        case 79: return dispatch_take(r, [&] { return SpawnFireball_Id79(double(r.value_a), r.position, r.target); });
        case 80: return dispatch_take(r, [&] { return SpawnBillboards_Id80(r.position, r.scale); });
        case 81: return dispatch_take(r, [&] { return SpawnDrain_Id81(r.position, r.target, r.scale); });
        case 82: return dispatch_take(r, [&] { return SpawnDrain_Id82(r.position, r.target, r.scale); });
        case 83: return dispatch_take(r, [&] { return SpawnBillboards_Id83(r.position, r.scale); });
        case 84: return dispatch_take(r, [&] { return SpawnRotateHit_Id84(r.position, r.scale); });
        case 85: return dispatch_take(r, [&] { return SpawnUpper_Id85(r.position, r.scale, 1); });
        case 86: return dispatch_take(r, [&] { return SpawnUpper_Id86(r.position, r.scale, 1); });
        case 87: return dispatch_take(r, [&] { return SpawnConcentrate_Id87(r.position); });
        case 88: return dispatch_take(r, [&] { return SpawnFireStorm_Id88(r.position); });
        case 89: return dispatch_take(r, [&] { return SpawnCureBadStatus_Id89(r.position, r.scale, r.value_a); });
        // The order here is direction and then scale, while ids 196 and 198 pass scale and then
        // direction to spawners of the same family. Both are floats, so swapping them would
        // compile without a warning and give a wrong size and a wrong angle.
        case 90: return dispatch_take(r, [&] { return SpawnHitThrust3_Id90(r.position, r.direction, r.scale); });
        case 91: return dispatch_take(r, [&] { return SpawnHealing_Id91(r.position, r.scale, r.value_a); });
        case 92: return dispatch_take(r, [&] { return SpawnBatPoison_Id92(r.position, r.target, r.scale); });
        case 93: return dispatch_take(r, [&] { return SpawnBillboards_Id93(r.position, r.scale); });
        case 94: return dispatch_take(r, [&] { return SpawnBatPoison_Id94(r.position, r.scale); });
        case 95: return dispatch_take(r, [&] { return SpawnMorningShot(r.position); });
        // From id 103 on, many spawners receive the whole request and pick their own fields. That
        // gives them access to values the short forms do not carry, such as the start time. The
        // numbers skipped just before this case fall to the default branch.
        case 103: return dispatch_take(r, [&] { return SpawnFireShoot_Id103(r); });
        case 104: return dispatch_take(r, [&] { return SpawnGroundFlame_Id104(r); });
        case 105: return dispatch_take(r, [&] { return SpawnSpecialFire(r); });
        // Id 106 and id 152 both call SpawnIceNeedle with the whole request. Since the id travels
        // inside the request, such a spawner could still tell the two apart, which the forms with
        // separate arguments do not allow.
        case 106: return dispatch_take(r, [&] { return SpawnIceNeedle(r); });
        case 107: return dispatch_take(r, [&] { return SpawnBlizzard(r); });
        case 108: return dispatch_take(r, [&] { return SpawnGlaciation_Id108(r); });
        case 109: return dispatch_take(r, [&] { return SpawnThunderVolt_Id109(r); });
        case 110: return dispatch_take(r, [&] { return SpawnLightningVolt_Id110(r); });
        case 111: return dispatch_take(r, [&] { return SpawnRailgun(r); });
        case 112: return dispatch_take(r, [&] { return SpawnPlanetThunderSpark(r); });
        // The black hole comes back as a raw pointer that belongs to the effect table, so
        // dispatch_adopt turns it into null. Parameter A is its life in seconds, and the spawner
        // replaces a life that is not finite by 0.
        case 114: return dispatch_take(r, [&] { return SpawnBlackHole(r); });
        case 117: return dispatch_take(r, [&] { return SpawnFireBall_Id117(r); });
        case 118: return dispatch_take(r, [&] { return SpawnFireBall_Id118(r); });
        case 119: return dispatch_take(r, [&] { return SpawnFireBall_Id119(r); });
        case 120: return dispatch_take(r, [&] { return SpawnFireBall_Id120(r); });
        case 121: return dispatch_take(r, [&] { return SpawnFireShoot_Id121(r); });
        case 122: return dispatch_take(r, [&] { return SpawnFireShoot_Id122(r); });
        case 123: return dispatch_take(r, [&] { return SpawnFireShoot_Id123(r); });
        case 124: return dispatch_take(r, [&] { return SpawnFireShoot_Id124(r); });
        case 125: return dispatch_take(r, [&] { return SpawnRotateFireBall(r); });
        case 126: return dispatch_take(r, [&] { return SpawnFireBreath2_Id126(r); });
        case 127: return dispatch_take(r, [&] { return SpawnFireBreath2_Id127(r); });
        case 128: return dispatch_take(r, [&] { return SpawnFireBurst_Id128(r); });
        case 129: return dispatch_take(r, [&] { return SpawnFireBurst_Id129(r); });
        case 130: return dispatch_take(r, [&] { return SpawnFireBurst_Id130(r); });
        case 131: return dispatch_take(r, [&] { return SpawnFireBurst_Id131(r); });
        case 132: return dispatch_take(r, [&] { return SpawnFireBurst_Id132(r); });
        case 133: return dispatch_take(r, [&] { return SpawnGroundFlame_Id133(r); });
        case 134: return dispatch_take(r, [&] { return SpawnThunderVolt_Id134(r); });
        case 135: return dispatch_take(r, [&] { return SpawnBillboards_Id135(r); });
        case 136: return dispatch_take(r, [&] { return SpawnAria(r); });
        case 137: return dispatch_take(r, [&] { return SpawnSmoke_Id137(r); });
        // Ids 138, 140 and 163 return upper-hit objects owned by the effect table, so a caller
        // that goes through this switch sees null. Code that wants the pointer has to call the
        // spawner directly, and may use it only until the table next updates.
        case 138: return dispatch_take(r, [&] { return SpawnUpperHitEx_Id138(r); });
        case 139: return dispatch_take(r, [&] { return SpawnEffectModel_Id139(r); });
        case 140: return dispatch_take(r, [&] { return SpawnUpperHitEx_Id140(r); });
        // Ids 141 and 147 take separate fields although their neighbours take the whole request.
        // The form follows the spawner's declaration and cannot be worked out from the id range.
        case 141: return dispatch_take(r, [&] { return SpawnSmoke_Id141(r.position, r.scale); });
        case 142: return dispatch_take(r, [&] { return SpawnSmoke_Id142(r); });
        case 143: return dispatch_take(r, [&] { return SpawnLightningVolt_Id143(r); });
        case 144: return dispatch_take(r, [&] { return SpawnHitThrust2_Id144(r); });
        case 145: return dispatch_take(r, [&] { return SpawnHitThrust2_Id145(r); });
        case 146: return dispatch_take(r, [&] { return SpawnBillboards_Id146(r); });
        case 147: return dispatch_take(r, [&] { return SpawnSmoke_Id147(r.position, r.scale, r.value_a); });
        case 148: return dispatch_take(r, [&] { return SpawnBillboards_Id148(r); });
        // Id 149 repeats id 103 exactly. Such repeats let two ids used in data share one look, and
        // giving one of them its own look means adding a spawner instead of editing the shared
        // one.
        case 149: return dispatch_take(r, [&] { return SpawnFireShoot_Id103(r); });
        case 150: return dispatch_take(r, [&] { return SpawnGroundFlame_Id150(r); });
        case 151: return dispatch_take(r, [&] { return SpawnFlareBurst(r); });
        case 152: return dispatch_take(r, [&] { return SpawnIceNeedle(r); });
        // Ids 153 and 154 call the same spawner with the same request. Apart from the id inside
        // that request there is nothing to tell them apart.
        case 153: return dispatch_take(r, [&] { return SpawnGlaciation_Id153(r); });
        case 154: return dispatch_take(r, [&] { return SpawnGlaciation_Id153(r); });
        // The same call as id 45, with the fixed 1 included, although the surrounding ids pass the
        // whole request.
        case 155: return dispatch_take(r, [&] { return SpawnUpper_Id45(r.position, r.scale, 1); });
        case 156: return dispatch_take(r, [&] { return SpawnIceSpecial(r); });
        // Ids 157, 159 and 160 repeat 137, 142 and 143. Id 158 between them has a spawner of its
        // own, so the run is not a plain shift of the earlier block.
        case 157: return dispatch_take(r, [&] { return SpawnSmoke_Id137(r); });
        case 158: return dispatch_take(r, [&] { return SpawnSmoke_Id158(r); });
        case 159: return dispatch_take(r, [&] { return SpawnSmoke_Id142(r); });
        case 160: return dispatch_take(r, [&] { return SpawnLightningVolt_Id143(r); });
        case 161: return dispatch_take(r, [&] { return SpawnBillboards_Id161(r); });
        case 162: return dispatch_take(r, [&] { return SpawnDrain_Id162(r); });
        case 163: return dispatch_take(r, [&] { return SpawnUpperHitEx_Id163(r); });
        case 164: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id164(r.position, r.scale); });
        case 165: return dispatch_take(r, [&] { return SpawnFireShoot_Id165(r); });
        case 166: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id166(r.position, r.scale); });
        // Id 167 borrows the spawner of id 11; ids 168 to 172 have their own.
        case 167: return dispatch_take(r, [&] { return SpawnBillboards_Id11(r.position, r.scale); });
        case 168: return dispatch_take(r, [&] { return SpawnBillboards_Id168(r.position, r.scale); });
        case 169: return dispatch_take(r, [&] { return SpawnBillboards_Id169(r.position, r.scale); });
        case 170: return dispatch_take(r, [&] { return SpawnBillboards_Id170(r.position, r.scale); });
        case 171: return dispatch_take(r, [&] { return SpawnBillboards_Id171(r.position, r.scale); });
        case 172: return dispatch_take(r, [&] { return SpawnBillboards_Id172(r.position, r.scale); });
        // Parameter A is read by ids 173 to 178 and again by 182 and 183. Ids 179 to 181 in
        // between do not take it, so an A stored for them is ignored.
        case 173: return dispatch_take(r, [&] { return SpawnBillboards_Id173(r.position, r.scale, r.value_a); });
        case 174: return dispatch_take(r, [&] { return SpawnBillboards_Id174(r.position, r.scale, r.value_a); });
        case 175: return dispatch_take(r, [&] { return SpawnBillboards_Id175(r.position, r.scale, r.value_a); });
        case 176: return dispatch_take(r, [&] { return SpawnBillboards_Id176(r.position, r.scale, r.value_a); });
        case 177: return dispatch_take(r, [&] { return SpawnBillboards_Id177(r.position, r.scale, r.value_a); });
        case 178: return dispatch_take(r, [&] { return SpawnBillboards_Id178(r.position, r.scale, r.value_a); });
        case 179: return dispatch_take(r, [&] { return SpawnBillboards_Id179(r.position, r.scale); });
        case 180: return dispatch_take(r, [&] { return SpawnBillboards_Id180(r.position, r.scale); });
        case 181: return dispatch_take(r, [&] { return SpawnBillboards_Id181(r.position, r.scale); });
        case 182: return dispatch_take(r, [&] { return SpawnBillboards_Id182(r.position, r.scale, r.value_a); });
        case 183: return dispatch_take(r, [&] { return SpawnBillboards_Id183(r.position, r.scale, r.value_a); });
        // The colour is fixed at white with alpha 0xC8, that is 200 of 255. The cast makes the
        // argument a D3DCOLOR outright, so it cannot be taken for another integer type.
        case 184: return dispatch_take(r, [&] { return SpawnBillboards_Id184(r.position, r.scale, D3DCOLOR(0xC8FFFFFFu)); });
        case 185: return dispatch_take(r, [&] { return SpawnCombo_Id185(r.position, r.scale); });
        case 186: return dispatch_take(r, [&] { return SpawnCombo_Id186(r.position, r.scale); });
        case 187: return dispatch_take(r, [&] { return SpawnSmoke_Id187(r.position, r.scale); });
        case 188: return dispatch_take(r, [&] { return SpawnSkillHit10_Id188(r.position, r.scale); });
        case 189: return dispatch_take(r, [&] { return SpawnRotateAttack_Id189(r.position, r.scale); });
        case 190: return dispatch_take(r, [&] { return SpawnSmoke_Id190(r.position, r.scale); });
        case 191: return dispatch_take(r, [&] { return SpawnSkillHit10_Id191(r.position, r.scale); });
        case 192: return dispatch_take(r, [&] { return SpawnSkillHit1(r.position, r.scale); });
        case 193: return dispatch_take(r, [&] { return SpawnShearHit_Id193(r.position, r.scale); });
        case 194: return dispatch_take(r, [&] { return SpawnExplode_Id194(r.position, r.scale); });
        case 195: return dispatch_take(r, [&] { return SpawnRotateBlow_Id195(r.position, r.scale); });
        // Ids 196 to 202 share one form: position, scale, angle. Ids 196 and 198 serve later ids
        // too: 238 and 266 call the first, 239 and 267 the second.
        case 196: return dispatch_take(r, [&] { return SpawnHitThrust3_Id196(r.position, r.scale, r.direction); });
        case 197: return dispatch_take(r, [&] { return SpawnIceNeedle2(r.position, r.scale, r.direction); });
        case 198: return dispatch_take(r, [&] { return SpawnHitThrust3_Id198(r.position, r.scale, r.direction); });
        case 199: return dispatch_take(r, [&] { return SpawnHitThrust2_Id199(r.position, r.scale, r.direction); });
        // The angle becomes a flat axis inside the spawner: direction 0 points along +z and a
        // quarter turn along +x. The returned pointer belongs to the effect table, so the caller
        // receives null.
        case 200: return dispatch_take(r, [&] { return SpawnGodPower_Id200(r.position, r.scale, r.direction); });
        case 201: return dispatch_take(r, [&] { return SpawnSwordSkill_Id201(r.position, r.scale, r.direction); });
        case 202: return dispatch_take(r, [&] { return SpawnSwordSkill_Id202(r.position, r.scale, r.direction); });
        case 203: return dispatch_take(r, [&] { return SpawnNerithSkill7_Id203(r.position, r.scale); });
        case 204: return dispatch_take(r, [&] { return SpawnSwordSkill04(r.position, r.scale); });
        case 205: return dispatch_take(r, [&] { return SpawnSwordSkill05_Id205(r.position, r.scale); });
        // Ids 206 to 208 take parameter A and the direction from the request, as ids 312 to 314 do
        // again. Other ids reuse these spawners with both values fixed: 259 passes 162 and 0 to
        // the first, and 255 and 275 to 277 pass 180 and 0 to the third.
        case 206: return dispatch_take(r, [&] { return SpawnEffectModel_Id206(r.position, r.scale, r.value_a, r.direction); });
        case 207: return dispatch_take(r, [&] { return SpawnEffectModel_Id207(r.position, r.scale, r.value_a, r.direction); });
        case 208: return dispatch_take(r, [&] { return SpawnEffectModel_Id208(r.position, r.scale, r.value_a, r.direction); });
        case 209: return dispatch_take(r, [&] { return SpawnRotateAttack_Id209(r.position, r.scale); });
        // SpawnKnifeSkill_Id210 and SpawnKnifeSkill_Id211 are each used by three ids: 210, 257 and
        // 310 for the first, 211, 258 and 311 for the second. The second also reads A and the
        // direction, in all three places.
        case 210: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id210(r.position, r.scale); });
        case 211: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id211(r.position, r.scale, r.value_a, r.direction); });
        case 212: return dispatch_take(r, [&] { return SpawnRotateBlow_Id212(r.position, r.scale); });
        case 213: return dispatch_take(r, [&] { return SpawnKnifeSkill04(r.position, r.scale, r.direction); });
        case 214: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id214(r.position, r.scale); });
        case 215: return dispatch_take(r, [&] { return SpawnTarvStrike(r.position, r.scale, r.direction); });
        case 216: return dispatch_take(r, [&] { return SpawnMachineGun(r); });
        // The same spawner answers ids 217, 251 and 382, each time with the whole request.
        case 217: return dispatch_take(r, [&] { return SpawnFireStorm_Id217(r); });
        case 218: return dispatch_take(r, [&] { return SpawnBrisaBomb(r.position); });
        case 219: return dispatch_take(r, [&] { return SpawnTaviaBomb(r.position); });
        case 220: return dispatch_take(r, [&] { return SpawnCure_Id220(r.position, r.scale); });
        case 221: return dispatch_take(r, [&] { return SpawnCure_Id221(r.position, r.scale); });
        case 222: return dispatch_take(r, [&] { return SpawnFire_Id222(r.position, r.scale); });
        // Ids 223 to 226 have one spawner each but the same argument list: A as a double, both end
        // points, the scale. Id 469 adds the option after these.
        case 223: return dispatch_take(r, [&] { return SpawnFireBreath_Id223(double(r.value_a), r.position, r.target, r.scale); });
        case 224: return dispatch_take(r, [&] { return SpawnFireBreath_Id224(double(r.value_a), r.position, r.target, r.scale); });
        case 225: return dispatch_take(r, [&] { return SpawnFireBreath_Id225(double(r.value_a), r.position, r.target, r.scale); });
        case 226: return dispatch_take(r, [&] { return SpawnFireBreath_Id226(double(r.value_a), r.position, r.target, r.scale); });
        case 227: return dispatch_take(r, [&] { return SpawnLaser(r.position, r.scale, r.direction); });
        // The scale handed over here is divided by ten inside the spawner, so a request scale of
        // 10 builds the object at 1. The pointer it returns is the table's, and the caller sees
        // null.
        case 228: return dispatch_take(r, [&] { return SpawnLastCurse(r.position, r.scale); });
        case 229: return dispatch_take(r, [&] { return SpawnSmoke_Id229(r.position, r.scale); });
        case 230: return dispatch_take(r, [&] { return SpawnSkillHit10_Id230(r.position, r.scale); });
        case 231: return dispatch_take(r, [&] { return SpawnSkillHit10_Id231(r.position, r.scale); });
        // Ids 232 to 234 repeat 74 to 76 argument for argument, parameter B included.
        case 232: return dispatch_take(r, [&] { return SpawnArrow_Id74(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 233: return dispatch_take(r, [&] { return SpawnArrow_Id75(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 234: return dispatch_take(r, [&] { return SpawnArrow_Id76(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        // Here A and B are treated differently: A is cut to a whole number and B keeps its
        // fraction as a double. With A = 3.7 and B = 0.5 the spawner receives 3 and 0.5. Ids 236
        // and 237 do the same, and so do the repeats 253 and 385.
        case 235: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id235(r.position, r.scale, dispatch_whole(r.value_a), double(r.value_b)); });
        case 236: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id236(r.position, r.scale, dispatch_whole(r.value_a), double(r.value_b)); });
        case 237: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id237(r.position, r.scale, dispatch_whole(r.value_a), double(r.value_b)); });
        case 238: return dispatch_take(r, [&] { return SpawnHitThrust3_Id196(r.position, r.scale, r.direction); });
        case 239: return dispatch_take(r, [&] { return SpawnHitThrust3_Id198(r.position, r.scale, r.direction); });
        case 240: return dispatch_take(r, [&] { return SpawnLightningVolt_Id240(r.position, r.scale, r.direction); });
        case 241: return dispatch_take(r, [&] { return SpawnBillboards_Id241(r.position, r.scale); });
        case 242: return dispatch_take(r, [&] { return SpawnBillboards_Id242(r.position, r.scale); });
        case 243: return dispatch_take(r, [&] { return SpawnBillboards_Id243(r.position, r.scale); });
        // The flag is a fixed 0 here, so parameter B of the request is not consulted for ids 244
        // to 246, unlike 69 to 71, which use the same spawners.
        case 244: return dispatch_take(r, [&] { return SpawnArrow_Id69(double(r.value_a), r.position, r.target, r.scale, 0); });
        case 245: return dispatch_take(r, [&] { return SpawnArrow_Id70(double(r.value_a), r.position, r.target, r.scale, 0); });
        case 246: return dispatch_take(r, [&] { return SpawnArrow_Id71(double(r.value_a), r.position, r.target, r.scale, 0); });
        case 247: return dispatch_take(r, [&] { return SpawnRotateAttack_Id189(r.position, r.scale); });
        case 248: return dispatch_take(r, [&] { return SpawnRotateAttack_Id248(r.position, r.scale); });
        case 249: return dispatch_take(r, [&] { return SpawnThunderBeam(r.position, r.scale); });
        // From id 250 to 254 five earlier spawners are reused, those of 166, 217, 75, 236 and 242.
        // Each keeps its own argument form, which is why neighbouring lines look so different.
        case 250: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id166(r.position, r.scale); });
        case 251: return dispatch_take(r, [&] { return SpawnFireStorm_Id217(r); });
        case 252: return dispatch_take(r, [&] { return SpawnArrow_Id75(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 253: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id236(r.position, r.scale, dispatch_whole(r.value_a), double(r.value_b)); });
        case 254: return dispatch_take(r, [&] { return SpawnBillboards_Id242(r.position, r.scale); });
        // A and the direction are constants, 180 and 0, so values in the request for these two
        // fields are ignored. Id 208 is the form of the same effect that obeys them.
        case 255: return dispatch_take(r, [&] { return SpawnEffectModel_Id208(r.position, r.scale, 180.0f, 0.0f); });
        case 256: return dispatch_take(r, [&] { return SpawnHitThrust3_Id256(r.position, r.scale, r.direction); });
        case 257: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id210(r.position, r.scale); });
        case 258: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id211(r.position, r.scale, r.value_a, r.direction); });
        // Like id 255 this fixes both values, but for the spawner of id 206 and with 162 in the
        // place of A.
        case 259: return dispatch_take(r, [&] { return SpawnEffectModel_Id206(r.position, r.scale, 162.0f, 0.0f); });
        // Ids 260 and 261 are the same call; id 262 has a spawner of its own, and so has id 205.
        case 260: return dispatch_take(r, [&] { return SpawnSwordSkill05_Id260(r.position, r.scale); });
        case 261: return dispatch_take(r, [&] { return SpawnSwordSkill05_Id260(r.position, r.scale); });
        case 262: return dispatch_take(r, [&] { return SpawnSwordSkill05_Id262(r.position, r.scale); });
        // Ids 263 and 264 both repeat 212, while 265 goes back to 195. The order of the earlier
        // ids is not kept.
        case 263: return dispatch_take(r, [&] { return SpawnRotateBlow_Id212(r.position, r.scale); });
        case 264: return dispatch_take(r, [&] { return SpawnRotateBlow_Id212(r.position, r.scale); });
        case 265: return dispatch_take(r, [&] { return SpawnRotateBlow_Id195(r.position, r.scale); });
        // Ids 266 to 270 repeat 196, 198, 240, 242 and 243. The first three use the angle and the
        // last two do not.
        case 266: return dispatch_take(r, [&] { return SpawnHitThrust3_Id196(r.position, r.scale, r.direction); });
        case 267: return dispatch_take(r, [&] { return SpawnHitThrust3_Id198(r.position, r.scale, r.direction); });
        case 268: return dispatch_take(r, [&] { return SpawnLightningVolt_Id240(r.position, r.scale, r.direction); });
        case 269: return dispatch_take(r, [&] { return SpawnBillboards_Id242(r.position, r.scale); });
        case 270: return dispatch_take(r, [&] { return SpawnBillboards_Id243(r.position, r.scale); });
        case 271: return dispatch_take(r, [&] { return SpawnExplosion_Id271(r.position, r.scale); });
        case 272: return dispatch_take(r, [&] { return SpawnArrow_Id74(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 273: return dispatch_take(r, [&] { return SpawnArrow_Id75(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 274: return dispatch_take(r, [&] { return SpawnArrow_Id76(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        // Three ids in a row make one and the same call, equal to id 255 as well. The scale and
        // the position are all that a request can vary.
        case 275: return dispatch_take(r, [&] { return SpawnEffectModel_Id208(r.position, r.scale, 180.0f, 0.0f); });
        case 276: return dispatch_take(r, [&] { return SpawnEffectModel_Id208(r.position, r.scale, 180.0f, 0.0f); });
        case 277: return dispatch_take(r, [&] { return SpawnEffectModel_Id208(r.position, r.scale, 180.0f, 0.0f); });
        // Ids 278 to 280 take the five arguments of the shared arrows above them but have their
        // own spawners, so a change to those of 74 to 76 does not reach them.
        case 278: return dispatch_take(r, [&] { return SpawnArrow_Id278(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 279: return dispatch_take(r, [&] { return SpawnArrow_Id279(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 280: return dispatch_take(r, [&] { return SpawnArrow_Id280(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        // The flag is fixed at 1 for ids 281 to 283. Ids 244 to 246 call the same spawners with 0,
        // so that flag is the only difference between the two groups.
        case 281: return dispatch_take(r, [&] { return SpawnArrow_Id69(double(r.value_a), r.position, r.target, r.scale, 1); });
        case 282: return dispatch_take(r, [&] { return SpawnArrow_Id70(double(r.value_a), r.position, r.target, r.scale, 1); });
        case 283: return dispatch_take(r, [&] { return SpawnArrow_Id71(double(r.value_a), r.position, r.target, r.scale, 1); });
        case 284: return dispatch_take(r, [&] { return SpawnExplode_Id194(r.position, r.scale); });
        // The set trap comes back as an owning handle, which the template overload passes on to
        // the caller as long as the object is not registered. A caller that ignores the result
        // destroys the trap at once, and nothing is seen.
        case 285: return dispatch_take(r, [&] { return SpawnSetTrap(r.position, r.scale); });
        case 286: return dispatch_take(r, [&] { return SpawnBillboards_Id286(r.position, r.scale); });
        // Parameter A comes first here and has no target after it, unlike the other calls that
        // begin with A.
        case 287: return dispatch_take(r, [&] { return SpawnBillboards_Id287(double(r.value_a), r.position, r.scale); });
        case 288: return dispatch_take(r, [&] { return SpawnSimpleHeal(r); });
        case 289: return dispatch_take(r, [&] { return SpawnGroundFire_Id289(r.position, r.scale); });
        case 290: return dispatch_take(r, [&] { return SpawnGroundFire_Id290(r.position, r.scale); });
        case 291: return dispatch_take(r, [&] { return SpawnBillboards_Id291(r.position, r.scale); });
        case 292: return dispatch_take(r, [&] { return SpawnBillboards_Id292(r); });
        case 293: return dispatch_take(r, [&] { return SpawnBillboards_Id293(r); });
        case 294: return dispatch_take(r, [&] { return SpawnBillboards_Id294(r); });
        case 295: return dispatch_take(r, [&] { return SpawnExplode_Id295(r.position, r.scale); });
        case 296: return dispatch_take(r, [&] { return SpawnExplode_Id296(r.position, r.scale); });
        case 297: return dispatch_take(r, [&] { return SpawnBillboards_Id297(r); });
        case 298: return dispatch_take(r, [&] { return SpawnBillboards_Id298(r); });
        case 299: return dispatch_take(r, [&] { return SpawnBillboards_Id299(r); });
        case 300: return dispatch_take(r, [&] { return SpawnBillboards_Id300(r); });
        // Id 301 goes back to the spawner of id 297; its neighbours 300 and 302 have their own.
        case 301: return dispatch_take(r, [&] { return SpawnBillboards_Id297(r); });
        case 302: return dispatch_take(r, [&] { return SpawnBillboards_Id302(r); });
        case 303: return dispatch_take(r, [&] { return SpawnBillboards_Id303(r); });
        case 304: return dispatch_take(r, [&] { return SpawnBillboards_Id304(r); });
        case 305: return dispatch_take(r, [&] { return SpawnBillboards_Id305(r); });
        case 306: return dispatch_take(r, [&] { return SpawnBillboards_Id306(r); });
        case 307: return dispatch_take(r, [&] { return SpawnBillboards_Id307(r); });
        case 308: return dispatch_take(r, [&] { return SpawnBillboards_Id308(r); });
        case 309: return dispatch_take(r, [&] { return SpawnBillboards_Id309(r); });
        case 310: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id210(r.position, r.scale); });
        case 311: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id211(r.position, r.scale, r.value_a, r.direction); });
        // The request's A and direction count here, so ids 312 to 314 match 206 to 208 and not the
        // fixed forms of 255 and 259. Ids 315 to 317 continue the same four-argument form with new
        // spawners.
        case 312: return dispatch_take(r, [&] { return SpawnEffectModel_Id206(r.position, r.scale, r.value_a, r.direction); });
        case 313: return dispatch_take(r, [&] { return SpawnEffectModel_Id207(r.position, r.scale, r.value_a, r.direction); });
        case 314: return dispatch_take(r, [&] { return SpawnEffectModel_Id208(r.position, r.scale, r.value_a, r.direction); });
        case 315: return dispatch_take(r, [&] { return SpawnEffectModel_Id315(r.position, r.scale, r.value_a, r.direction); });
        case 316: return dispatch_take(r, [&] { return SpawnEffectModel_Id316(r.position, r.scale, r.value_a, r.direction); });
        case 317: return dispatch_take(r, [&] { return SpawnEffectModel_Id317(r.position, r.scale, r.value_a, r.direction); });
        // Ids 318 to 323 go back to earlier spawners except for 319 and 322, which have their own
        // and also change the scale on the way. A scale that suits one id of this group may
        // therefore look wrong under another.
        case 318: return dispatch_take(r, [&] { return SpawnDrain_Id81(r.position, r.target, r.scale); });
        // Id 319's motes are twice the request's scale.
        case 319: return dispatch_take(r, [&] { return SpawnBillboards_Id319(r.position, 2 * r.scale); });
        case 320: return dispatch_take(r, [&] { return SpawnDrain_Id82(r.position, r.target, r.scale); });
        case 321: return dispatch_take(r, [&] { return SpawnBillboards_Id83(r.position, r.scale); });
        // Id 322's orbs take a third of the request's scale.
        case 322: return dispatch_take(r, [&] { return SpawnDrain_Id322(r.position, r.target, r.scale / 3); });
        case 323: return dispatch_take(r, [&] { return SpawnDrain_Id72(r.position, r.target, r.scale); });
        // As with id 25, parameter A is cut to a whole number before the call. The later revivals
        // 423 to 425 do not read it.
        case 324: return dispatch_take(r, [&] { return SpawnRevival_Id324(r.position, r.scale, dispatch_whole(r.value_a)); });
        case 325: return dispatch_take(r, [&] { return SpawnHeal_Id325(r); });
        case 326: return dispatch_take(r, [&] { return SpawnHeal_Id326(r); });
        case 327: return dispatch_take(r, [&] { return SpawnEffectModel_Id327(r); });
        case 328: return dispatch_take(r, [&] { return SpawnEffectModel_Id328(r.position, r.scale, r.value_a, r.direction); });
        case 329: return dispatch_take(r, [&] { return SpawnEffectModel_Id329(r.position, r.scale, r.value_a, r.direction); });
        case 330: return dispatch_take(r, [&] { return SpawnEffectModel_Id330(r.position, r.scale, r.value_a, r.direction); });
        case 331: return dispatch_take(r, [&] { return SpawnArrow_Id74(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 332: return dispatch_take(r, [&] { return SpawnArrow_Id75(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 333: return dispatch_take(r, [&] { return SpawnArrow_Id76(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        // Flag 0 again, which makes ids 334 to 336 exact repeats of 244 to 246.
        case 334: return dispatch_take(r, [&] { return SpawnArrow_Id69(double(r.value_a), r.position, r.target, r.scale, 0); });
        case 335: return dispatch_take(r, [&] { return SpawnArrow_Id70(double(r.value_a), r.position, r.target, r.scale, 0); });
        case 336: return dispatch_take(r, [&] { return SpawnArrow_Id71(double(r.value_a), r.position, r.target, r.scale, 0); });
        // The finishing blow returns nothing, so the caller gets null and has no handle to it.
        case 337: return dispatch_take(r, [&] { return SpawnKillHit(r); });
        case 338: return dispatch_take(r, [&] { return SpawnCombo_Id338(r); });
        case 339: return dispatch_take(r, [&] { return SpawnAria(r); });
        case 340: return dispatch_take(r, [&] { return SpawnMolotov_Id340(r.position, r.scale); });
        case 341: return dispatch_take(r, [&] { return SpawnMolotov_Id341(r.position, r.scale); });
        case 342: return dispatch_take(r, [&] { return SpawnMolotov_Id342(r.position, r.scale); });
        case 343: return dispatch_take(r, [&] { return SpawnEffectModel_Id343(r.position, r.scale); });
        case 344: return dispatch_take(r, [&] { return SpawnEffectModel_Id344(r.position, r.scale); });
        case 345: return dispatch_take(r, [&] { return SpawnGlaciation_Id345(r.position, r.scale); });
        // Ids 346 and 347 repeat 57 and 58; 348 takes the whole request.
        case 346: return dispatch_take(r, [&] { return SpawnWindSonic_Id57(r.position, r.scale); });
        case 347: return dispatch_take(r, [&] { return SpawnWindSonic_Id58(r.position, r.scale); });
        case 348: return dispatch_take(r, [&] { return SpawnMoveTornado(r); });
        case 349: return dispatch_take(r, [&] { return SpawnThunderVolt_Id349(r); });
        case 350: return dispatch_take(r, [&] { return SpawnThunderVolt_Id350(r); });
        // The order is scale and then A, and A is widened to double. Most other calls that widen A
        // put it first, so take care when copying a line.
        case 351: return dispatch_take(r, [&] { return SpawnNerithSkill7_Id351(r.position, r.scale, double(r.value_a)); });
        // Ids 352 to 354 hand over the whole request, but their spawners read only position and
        // scale from it. Id 466 makes the same object from those two fields directly, with a life
        // of 1 where these use 2.
        case 352: return dispatch_take(r, [&] { return SpawnDarkMagic_Id352(r); });
        case 353: return dispatch_take(r, [&] { return SpawnDarkMagic_Id353(r); });
        case 354: return dispatch_take(r, [&] { return SpawnDarkMagic_Id354(r); });
        case 355: return dispatch_take(r, [&] { return SpawnHeal_Id355(r); });
        case 356: return dispatch_take(r, [&] { return SpawnHeal_Id356(r); });
        case 357: return dispatch_take(r, [&] { return SpawnUpper_Id357(r); });
        case 358: return dispatch_take(r, [&] { return SpawnUpper_Id358(r); });
        case 359: return dispatch_take(r, [&] { return SpawnUpper_Id359(r); });
        case 360: return dispatch_take(r, [&] { return SpawnUpper_Id360(r); });
        case 361: return dispatch_take(r, [&] { return SpawnUpper_Id361(r); });
        // Ids 362 and 363 repeat 39 and 40, while 364 to 366 have spawners of their own.
        case 362: return dispatch_take(r, [&] { return SpawnDowner_Id39(r.position, r.scale); });
        case 363: return dispatch_take(r, [&] { return SpawnDowner_Id40(r.position, r.scale); });
        case 364: return dispatch_take(r, [&] { return SpawnDowner_Id364(r.position, r.scale); });
        case 365: return dispatch_take(r, [&] { return SpawnDowner_Id365(r.position, r.scale); });
        case 366: return dispatch_take(r, [&] { return SpawnDowner_Id366(r.position, r.scale); });
        // Ids 367 to 369 repeat 29 to 31. Id 370 breaks the run with its own spawner and does not
        // follow 32.
        case 367: return dispatch_take(r, [&] { return SpawnBatPoison_Id29(r.position, r.scale); });
        case 368: return dispatch_take(r, [&] { return SpawnBatPoison_Id30(r.position, r.scale); });
        case 369: return dispatch_take(r, [&] { return SpawnSmoke_Id31(r.position, r.scale); });
        case 370: return dispatch_take(r, [&] { return SpawnSmoke_Id370(r.position, r.scale); });
        case 371: return dispatch_take(r, [&] { return SpawnBatFailItem_Id371(r.position, r.scale); });
        case 372: return dispatch_take(r, [&] { return SpawnBatBlind(r.position, r.scale); });
        case 373: return dispatch_take(r, [&] { return SpawnCureBadStatus_Id373(r.position, r.scale); });
        case 374: return dispatch_take(r, [&] { return SpawnCureBadStatus_Id374(r.position, r.scale); });
        case 375: return dispatch_take(r, [&] { return SpawnCureBadStatus_Id375(r.position, r.scale); });
        case 376: return dispatch_take(r, [&] { return SpawnCureBadStatus_Id376(r.position, r.scale); });
        // Id 377 makes the same call as 375, two cases above it, and id 378 goes back to 27.
        case 377: return dispatch_take(r, [&] { return SpawnCureBadStatus_Id375(r.position, r.scale); });
        case 378: return dispatch_take(r, [&] { return SpawnCureBadStatus_Id27(r.position, r.scale); });
        case 379: return dispatch_take(r, [&] { return SpawnEffectEnchant(r); });
        case 380: return dispatch_take(r, [&] { return SpawnBillboards_Id380(r); });
        // Ids 381 to 391 are all repeats of earlier cases: 231, 217, 166, 243, 237, 76, 56, 55,
        // 105, 271 and 111, in that order. A change made for one of those also shows under its
        // repeat here.
        case 381: return dispatch_take(r, [&] { return SpawnSkillHit10_Id231(r.position, r.scale); });
        case 382: return dispatch_take(r, [&] { return SpawnFireStorm_Id217(r); });
        case 383: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id166(r.position, r.scale); });
        case 384: return dispatch_take(r, [&] { return SpawnBillboards_Id243(r.position, r.scale); });
        case 385: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id237(r.position, r.scale, dispatch_whole(r.value_a), double(r.value_b)); });
        case 386: return dispatch_take(r, [&] { return SpawnArrow_Id76(double(r.value_a), r.position, r.target, r.value_b, r.scale); });
        case 387: return dispatch_take(r, [&] { return SpawnCrush_Id56(r.position, r.scale); });
        case 388: return dispatch_take(r, [&] { return SpawnRotateHit_Id55(r.position, r.scale); });
        case 389: return dispatch_take(r, [&] { return SpawnSpecialFire(r); });
        case 390: return dispatch_take(r, [&] { return SpawnExplosion_Id271(r.position, r.scale); });
        case 391: return dispatch_take(r, [&] { return SpawnRailgun(r); });
        case 392: return dispatch_take(r, [&] { return SpawnHitThrust3_Id392(r.position, r.scale, r.direction); });
        case 393: return dispatch_take(r, [&] { return SpawnExplode_Id393(r.position, r.scale); });
        case 394: return dispatch_take(r, [&] { return SpawnConcentrate_Id394(r.position); });
        case 395: return dispatch_take(r, [&] { return SpawnBillboards_Id395(r.position, r.scale); });
        case 396: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id396(r.position); });
        case 397: return dispatch_take(r, [&] { return SpawnHealing_Id397(r.position, r.scale, r.value_a); });
        case 398: return dispatch_take(r, [&] { return SpawnDowner_Id398(r.position, r.scale); });
        case 399: return dispatch_take(r, [&] { return SpawnSakura(r.position, r.scale, r.value_a); });
        case 400: return dispatch_take(r, [&] { return SpawnAreaHealing_Id400(r.position, r.scale, r.value_a); });
        case 401: return dispatch_take(r, [&] { return SpawnThunderBall_Id401(r.position, r.scale); });
        case 402: return dispatch_take(r, [&] { return SpawnSmoke_Id402(r.position, r.scale); });
        case 403: return dispatch_take(r, [&] { return SpawnConcentrate_Id403(r.position, r.scale); });
        case 404: return dispatch_take(r, [&] { return SpawnBatPoison_Id404(r.position, r.scale); });
        case 405: return dispatch_take(r, [&] { return SpawnConcentrate_Id405(r.position, r.scale); });
        // Parameter A leads and the two end points follow; the scale is not passed, unlike for the
        // other drains.
        case 406: return dispatch_take(r, [&] { return SpawnDrain_Id406(double(r.value_a), r.position, r.target); });
        // Parameter A is the flight time and also sets when the explosion at the target starts:
        // with A = 0.5 it comes half a second after the bolts leave. A value that is not finite is
        // replaced by 0 in the spawner, so the explosion then starts at once.
        case 407: return dispatch_take(r, [&] { return SpawnByako_Id407(double(r.value_a), r.position, r.target, r.scale); });
        case 408: return dispatch_take(r, [&] { return SpawnBillboards_Id408(r.position, r.scale); });
        // The flower light belongs to the caller, like the set trap of id 285: the handle has to
        // be kept, since dropping it ends the effect immediately.
        case 409: return dispatch_take(r, [&] { return SpawnFlowerLight(r.position, r.scale); });
        case 410: return dispatch_take(r, [&] { return SpawnBillboards_Id410(r.position, r.scale); });
        case 411: return dispatch_take(r, [&] { return SpawnUpper_Id411(r.position, r.scale); });
        case 412: return dispatch_take(r, [&] { return SpawnUpper_Id412(r.position, r.scale); });
        // The fields are put to uses of their own here: A chooses the picture, B the letter and
        // the direction the mirroring, all cut to whole numbers. A = 2, B = 1 and direction = 1
        // give picture 2, letter 1, mirror 1, while a direction of 0.9 is cut to 0. The position
        // is not used, and the object stays the effect table's.
        case 413: return dispatch_take(r, [&] { return SpawnCutIn(dispatch_whole(r.value_a), dispatch_whole(r.value_b), r.scale, dispatch_whole(r.direction)); });
        // Ids 414 and 415 pass the option, as id 6 does. Ids 403 and 405 of the same family pass
        // the scale instead.
        case 414: return dispatch_take(r, [&] { return SpawnConcentrate_Id414(r.position, r.option); });
        case 415: return dispatch_take(r, [&] { return SpawnConcentrate_Id415(r.position, r.option); });
        case 416: return dispatch_take(r, [&] { return SpawnCrush_Id416(r.position, r.scale); });
        case 417: return dispatch_take(r, [&] { return SpawnCrush_Id417(r.position, r.scale); });
        case 418: return dispatch_take(r, [&] { return SpawnCrush_Id418(r.position, r.scale); });
        case 419: return dispatch_take(r, [&] { return SpawnThunderBall_Id419(r.position); });
        case 420: return dispatch_take(r, [&] { return SpawnThunderBall_Id420(r.position); });
        case 421: return dispatch_take(r, [&] { return SpawnEffectModel_Id421(r.position); });
        case 422: return dispatch_take(r, [&] { return SpawnBillboards_Id422(r.position, r.scale); });
        case 423: return dispatch_take(r, [&] { return SpawnRevival_Id423(r.position, r.scale); });
        case 424: return dispatch_take(r, [&] { return SpawnRevival_Id424(r.position, r.scale); });
        case 425: return dispatch_take(r, [&] { return SpawnRevival_Id425(r.position, r.scale); });
        // Ids 426 and 427 ignore the scale: their spawners share one fixed size and differ only in
        // the two colours they pass.
        case 426: return dispatch_take(r, [&] { return SpawnWorldEnd_Id426(r.position); });
        case 427: return dispatch_take(r, [&] { return SpawnWorldEnd_Id427(r.position); });
        case 428: return dispatch_take(r, [&] { return SpawnCureBadStatus_Id428(r.position, r.scale); });
        // The flag is fixed at 0, so the other form of the curse rain cannot be reached through
        // this id.
        case 429: return dispatch_take(r, [&] { return SpawnCurseRain(r.position, r.scale, 0); });
        case 430: return dispatch_take(r, [&] { return SpawnUpper_Id430(r.position, r.scale); });
        case 431: return dispatch_take(r, [&] { return SpawnGalaxyBall(r.position, r.scale); });
        case 432: return dispatch_take(r, [&] { return SpawnIceberg(r.position, r.scale); });
        case 433: return dispatch_take(r, [&] { return SpawnCatastrophe(r.position, r.scale); });
        case 434: return dispatch_take(r, [&] { return SpawnTempest(r.position, r.scale); });
        case 435: return dispatch_take(r, [&] { return SpawnFire_Id435(r.position, r.scale); });
        // With side 0 the strikes come down from the +x side of their ground points. The mirrored
        // form, from -x, needs a direct call of the spawner with a side other than 0.
        case 436: return dispatch_take(r, [&] { return SpawnByako_Id436(r.position, r.scale, 0); });
        case 437: return dispatch_take(r, [&] { return SpawnRotateHit_Id437(r.position, r.scale); });
        case 438: return dispatch_take(r, [&] { return SpawnBillboards_Id438(r.position, r.scale); });
        case 439: return dispatch_take(r, [&] { return SpawnRotateHit_Id439(r.position, r.scale); });
        case 440: return dispatch_take(r, [&] { return SpawnSkillHit10_Id440(r.position, r.scale); });
        case 441: return dispatch_take(r, [&] { return SpawnEffectModel_Id441(r.position, r.scale); });
        case 442: return dispatch_take(r, [&] { return SpawnKnifeSkill_Id442(r.position, r.scale); });
        // The spear ids differ in what they take: 443 has a target but no scale, 445 a scale but
        // no target, and 446, 447, 455 and 456 have both.
        case 443: return dispatch_take(r, [&] { return SpawnFireSpear_Id443(r.position, r.target); });
        case 444: return dispatch_take(r, [&] { return SpawnBillboards_Id444(r.position, r.scale); });
        case 445: return dispatch_take(r, [&] { return SpawnFireSpear_Id445(r.position, r.scale); });
        case 446: return dispatch_take(r, [&] { return SpawnFireSpear_Id446(r.position, r.target, r.scale); });
        case 447: return dispatch_take(r, [&] { return SpawnFireSpear_Id447(r.position, r.target, r.scale); });
        // Ids 448 to 450 each end in a fixed 0, which the request cannot change.
        case 448: return dispatch_take(r, [&] { return SpawnBillboards_Id448(r.position, r.scale, 0); });
        case 449: return dispatch_take(r, [&] { return SpawnConcentrate_Id449(r.position, r.scale, 0); });
        case 450: return dispatch_take(r, [&] { return SpawnBillboards_Id450(r.position, r.scale, 0); });
        // Parameter A stands before the scale here, the reverse of the usual order. Both are
        // floats, so the compiler would not notice a swap.
        case 451: return dispatch_take(r, [&] { return SpawnConcentrate_Id451(r.position, r.value_a, r.scale); });
        // Ids 452 and 454 take both end points and the scale. Id 453 has no target and is always
        // made with mirror 0, and id 457 takes the end points without a scale.
        case 452: return dispatch_take(r, [&] { return SpawnMorielHold(r.position, r.target, r.scale); });
        case 453: return dispatch_take(r, [&] { return SpawnMorielSexy(r.position, r.scale, 0); });
        case 454: return dispatch_take(r, [&] { return SpawnMorielGourai(r.position, r.target, r.scale); });
        case 455: return dispatch_take(r, [&] { return SpawnFireSpear_Id455(r.position, r.target, r.scale); });
        case 456: return dispatch_take(r, [&] { return SpawnFireSpear_Id456(r.position, r.target, r.scale); });
        case 457: return dispatch_take(r, [&] { return SpawnMorielAttack(r.position, r.target); });
        case 458: return dispatch_take(r, [&] { return SpawnBillboards_Id458(r.position, r.scale, r.value_a); });
        case 459: return dispatch_take(r, [&] { return SpawnBillboards_Id459(r.position, r.scale, r.value_a); });
        case 460: return dispatch_take(r, [&] { return SpawnBillboards_Id460(r.position, r.scale); });
        case 461: return dispatch_take(r, [&] { return SpawnBillboards_Id461(r.position, r.scale); });
        case 462: return dispatch_take(r, [&] { return SpawnBillboards_Id462(r.position, r.scale); });
        case 463: return dispatch_take(r, [&] { return SpawnRotateHit_Id463(r.position, r.scale); });
        case 464: return dispatch_take(r, [&] { return SpawnRotateHit_Id464(r.position, r.scale); });
        case 465: return dispatch_take(r, [&] { return SpawnSmoke_Id465(r.position, r.scale); });
        case 466: return dispatch_take(r, [&] { return SpawnDarkMagic_Id466(r.position, r.scale); });
        case 467: return dispatch_take(r, [&] { return SpawnUpper_Id467(r.position, r.scale); });
        // Ids 468 and 469 pass the request's option in last place. For id 469 it follows the four
        // arguments of the earlier fire breaths.
        case 468: return dispatch_take(r, [&] { return SpawnBillboards_Id468(r.position, r.scale, r.option); });
        case 469: return dispatch_take(r, [&] { return SpawnFireBreath_Id469(double(r.value_a), r.position, r.target, r.scale, r.option); });
        case 470: return dispatch_take(r, [&] { return SpawnNerithSkill7_Id470(r.position, r.scale); });
        case 471: return dispatch_take(r, [&] { return SpawnBillboards_Id471(r.position, r.scale); });
        case 472: return dispatch_take(r, [&] { return SpawnShearHit_Id472(r.position, r.scale); });
        case 473: return dispatch_take(r, [&] { return SpawnBillboards_Id473(r.position, r.scale); });
        case 474: return dispatch_take(r, [&] { return SpawnBillboards_Id474(r.position, r.scale); });
        case 475: return dispatch_take(r, [&] { return SpawnEffectModel_Id475(r.position, r.scale); });
        // Ids 476 to 478 are the ones EffectIdOfName can return, so the numbers have to match in
        // both places. Their colours are fixed constants, with alpha 0xFF, 0x64 and 0xC8, and a
        // request cannot tint them. Each object is owned by whoever receives the handle, who also
        // has to step and draw it.
        case 476: return dispatch_take(r, [&] { return SpawnTwinkle(r.position, r.scale, kTwinkleColour); });
        case 477: return dispatch_take(r, [&] { return SpawnCircleTrap(r.position, r.scale, kWarpPointColour, 0); });
        case 478: return dispatch_take(r, [&] { return SpawnMagicBarrier(r.position, r.scale, kMagicBarrierColour); });
        default: break;  // no effect for the id (96-102, 113, 115, 116) or out of range
    }
    // Reached only through the default branch, since every case returns. The null that follows is
    // what a caller also gets for an effect held by the table, so a missing id shows as the grey
    // marker and not in the return value.
    dispatch_fallback(r);
    return nullptr;
}
