/*
 * Gives battle effect commands a table of callable slots through which they start visual effects,
 * so the same command code can run against the spawner functions or against stubs that note what
 * was asked for. Two tables are built: a recording one whose stubs pass their name and arguments
 * to Called, and a built one that starts as a copy of it and has its slots replaced by the spawner
 * functions. command_spawners() picks the installed table, or the built one when none is
 * installed. To capture calls, install the recording table and switch recording on before running
 * the commands, then read the list; either step alone leaves it without entries from the stubs.
 */
#include "battle/presentation/effect_cmd/command_spawners.h"

#include "battle/presentation/flyers.h"
#include "effect/popups.h"
#include "effect/spawners/popup_ball_spawners.h"
#include "effect/spawners/ailment_spawners.h"
#include "effect/spawners/fire_projectile_spawners.h"
#include "effect/spawners/billboard_spawners.h"
#include "effect/spawners/blade_skill_spawners.h"
#include "effect/spawners/healing_spawners.h"
#include "effect/spawners/ice_wind_spawners.h"
#include "effect/spawners/spin_combo_spawners.h"
#include "effect/spawners/stat_change_spawners.h"
#include "effect/spawners/projectile_spawners.h"
#include "effect/spawners/concentration_spawners.h"
#include "effect/spawners/crush_upper_spawners.h"
#include "effect/spawners/composed_hit_spawners.h"
#include "effect/spawners/smoke_dust_spawners.h"
#include "effect/spawners/dark_grand_marker_spawners.h"
#include "effect/spawners/flame_explosion_spawners.h"
#include "effect/spawners/thunder_spawners.h"
#include "effect/spawners/thrust_spawners.h"
#include "foundation/system/seam_log.h"

namespace ronsel::battle::effect {

namespace {

// Gate read by both Called overloads. It starts off, so a stub that runs before
// set_spawner_recording(true) still reaches the seam log but adds nothing to the list.
bool g_spawner_recording = false;
// Calls in the order the stubs ran, which lets a reader compare a sequence and not just a set.
// Entries stay until clear_spawner_calls, so the list keeps growing while recording is on. Access
// takes no lock: recording, reading and clearing belong on one thread.
std::vector<spawner_call_t> g_spawner_calls;

}  // namespace

// Common end of the stubs that take separate arguments. A braced list at the call picks this
// overload, while a bare SpawnRequest picks the other. Argument positions in the record follow the
// stub's parameter order, so reordering a stub's list changes what a reader finds at each index.
void Called(const char* name, std::initializer_list<EffectValue> arguments) {
    // Comes before the flag test, so the seam log hears of the call whether or not recording is
    // on.
    foundation::seam_called(name);
    // The values are copied into a vector because the array behind an initializer_list ends with
    // the call expression; keeping the list itself would leave the record pointing at dead
    // storage. The names handed in by the stubs are string literals, which live as long as the
    // program.
    if (g_spawner_recording) g_spawner_calls.push_back({name, std::vector<EffectValue>(arguments)});
}

// Flattens a request into nine values in a fixed order, so that request-based stubs yield the same
// kind of record as the others. Counting from 0, effect_id is value 0, position 2, target 3, scale
// 5, option 6 and value_b 8. A reader that indexes the record depends on this order, so a new
// field belongs at the end.
void Called(const char* name, const SpawnRequest& r) {
    foundation::seam_called(name);
    // The test guards the building of the nine-value list too, so with recording off a request
    // costs no more than the seam log call. The start time, position and target go in uncast and
    // keep the type they have in the request; the remaining fields are widened to int64_t or
    // double.
    if (g_spawner_recording)
        g_spawner_calls.push_back({name,
                                   {int64_t(r.effect_id), r.start_time, r.position, r.target, double(r.direction),
                                    double(r.scale), int64_t(r.option), double(r.value_a), double(r.value_b)}});
}

namespace {

// Fills the slots with lambdas that spawn nothing and hand their name and arguments to Called. The
// lambdas capture nothing, so the tables made from them share just the flag and the list above.
// The string must match the slot it is assigned to, since the name is how a reader tells one call
// from another; nothing in the language checks that the two agree.
command_spawners_t make_recording_table() {
    // Value-initialised, so a slot that gets no assignment below stays empty instead of holding
    // garbage. A new slot needs a stub here before a command may call through it.
    command_spawners_t t{};
    // Floats are widened to double, so decimal and integer arguments each arrive in one width.
    // Widening keeps the float's own value: 0.5f is recorded as exactly 0.5, but 0.1f as about
    // 0.1000000015. An expected value should therefore be written as double(0.1f), not 0.1.
    t.SpawnDowner_Id364 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnDowner_Id364", {p0, double(f1)}); };
    t.SpawnExplode_Id1 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnExplode_Id1", {p0, double(f1)}); };
    // The optional vector is recorded as a null test, 1 when a pointer was given and 0 when not.
    // An address would differ from run to run and could outlive what it points at. The record thus
    // shows that a vector was passed but not its contents; SpawnSmoke_Id3 below follows the same
    // rule.
    t.SpawnBillboards_Id2 = [](const D3DXVECTOR3& p0, float f1, const D3DXVECTOR3* v2) {
        Called("SpawnBillboards_Id2", {p0, double(f1), int64_t(v2 != nullptr)});
    };
    t.SpawnSmoke_Id3 = [](const D3DXVECTOR3& p0, float f1, const D3DXVECTOR3* v2) {
        Called("SpawnSmoke_Id3", {p0, double(f1), int64_t(v2 != nullptr)});
    };
    // The third argument is a signed integer, widened without change: -1 is recorded as -1. The
    // similar SpawnCombo_Id7 and SpawnCombo_Id8 take a bool in that place, so their third value
    // can be just 0 or 1.
    t.SpawnCombo_Id5 = [](const D3DXVECTOR3& p0, float f1, int32_t n2) {
        Called("SpawnCombo_Id5", {p0, double(f1), int64_t(n2)});
    };
    // No float here: the integer follows the position directly and sits at index 1, where many
    // other records hold a double. Code that reads values by index has to go by the recorded name
    // first.
    t.SpawnConcentrate_Id6 = [](const D3DXVECTOR3& p0, int32_t n1) {
        Called("SpawnConcentrate_Id6", {p0, int64_t(n1)});
    };
    // The bool becomes an int64_t, so flags and integers share one type in the record. A call with
    // true stores 1 as its third value, and false stores 0.
    t.SpawnCombo_Id7 = [](const D3DXVECTOR3& p0, float f1, bool b2) {
        Called("SpawnCombo_Id7", {p0, double(f1), int64_t(b2)});
    };
    t.SpawnCombo_Id8 = [](const D3DXVECTOR3& p0, float f1, bool b2) {
        Called("SpawnCombo_Id8", {p0, double(f1), int64_t(b2)});
    };
    t.SpawnMagicSquare = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnMagicSquare", {p0, double(f1)}); };
    t.SpawnCombo_Id10 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnCombo_Id10", {p0, double(f1)}); };
    t.SpawnBillboards_Id11 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id11", {p0, double(f1)}); };
    t.SpawnBillboards_Id12 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id12", {p0, double(f1)}); };
    // Two floats in a row have the same recorded type, so only their position tells them apart.
    // Swapping them in the list would still compile and would show up as exchanged values.
    t.SpawnBillboards_Id13 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnBillboards_Id13", {p0, double(f1), double(f2)});
    };
    t.SpawnBillboards_Id14 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnBillboards_Id14", {p0, double(f1), double(f2)});
    };
    t.SpawnBillboards_Id15 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnBillboards_Id15", {p0, double(f1), double(f2)});
    };
    t.SpawnBillboards_Id16 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnBillboards_Id16", {p0, double(f1), double(f2)});
    };
    t.SpawnBillboards_Id17 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id17", {p0, double(f1)}); };
    t.SpawnBillboards_Id18 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id18", {p0, double(f1)}); };
    t.SpawnSmoke_Id229 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnSmoke_Id229", {p0, double(f1)}); };
    t.SpawnSkillHit10_Id230 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnSkillHit10_Id230", {p0, double(f1)});
    };
    t.SpawnSkillHit10_Id231 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnSkillHit10_Id231", {p0, double(f1)});
    };
    t.SpawnRotateAttack_Id248 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnRotateAttack_Id248", {p0, double(f1)});
    };
    t.SpawnThunderBeam = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnThunderBeam", {p0, double(f1)}); };
    t.SpawnHitThrust3_Id256 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnHitThrust3_Id256", {p0, double(f1), double(f2)});
    };
    // Shares its parameter shape with SpawnHitThrust3_Id256 above, so the two records differ in
    // nothing but the name when the arguments are equal. The separate slot is what lets a command
    // be recognised by the entry it used.
    t.SpawnHitThrust3_Cmd25 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnHitThrust3_Cmd25", {p0, double(f1), double(f2)});
    };
    t.SpawnLightningVolt_Id240 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnLightningVolt_Id240", {p0, double(f1), double(f2)});
    };
    // The last parameter is a double already and goes in uncast, so it keeps full precision,
    // unlike the float before it. SpawnNerithSkill7_Id203 and SpawnNerithSkill7_Id470 further down
    // have no such third value.
    t.SpawnNerithSkill7_Id351 = [](const D3DXVECTOR3& p0, float f1, double d2) {
        Called("SpawnNerithSkill7_Id351", {p0, double(f1), d2});
    };
    t.SpawnSwordSkill05_Id260 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnSwordSkill05_Id260", {p0, double(f1)});
    };
    t.SpawnSwordSkill05_Id262 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnSwordSkill05_Id262", {p0, double(f1)});
    };
    // Four values: the position and three floats in parameter order. The EffectModel slots do not
    // all look like this; SpawnEffectModel_Id48, for example, takes a position alone and
    // SpawnEffectModel_Id327 a whole request.
    t.SpawnEffectModel_Id315 = [](const D3DXVECTOR3& p0, float f1, float f2, float f3) {
        Called("SpawnEffectModel_Id315", {p0, double(f1), double(f2), double(f3)});
    };
    t.SpawnEffectModel_Id316 = [](const D3DXVECTOR3& p0, float f1, float f2, float f3) {
        Called("SpawnEffectModel_Id316", {p0, double(f1), double(f2), double(f3)});
    };
    t.SpawnEffectModel_Id317 = [](const D3DXVECTOR3& p0, float f1, float f2, float f3) {
        Called("SpawnEffectModel_Id317", {p0, double(f1), double(f2), double(f3)});
    };
    t.SpawnEffectModel_Id328 = [](const D3DXVECTOR3& p0, float f1, float f2, float f3) {
        Called("SpawnEffectModel_Id328", {p0, double(f1), double(f2), double(f3)});
    };
    t.SpawnEffectModel_Id329 = [](const D3DXVECTOR3& p0, float f1, float f2, float f3) {
        Called("SpawnEffectModel_Id329", {p0, double(f1), double(f2), double(f3)});
    };
    t.SpawnEffectModel_Id330 = [](const D3DXVECTOR3& p0, float f1, float f2, float f3) {
        Called("SpawnEffectModel_Id330", {p0, double(f1), double(f2), double(f3)});
    };
    t.SpawnSmoke_Id190 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnSmoke_Id190", {p0, double(f1)}); };
    t.SpawnSkillHit10_Id191 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnSkillHit10_Id191", {p0, double(f1)});
    };
    t.SpawnSwordSkill04 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnSwordSkill04", {p0, double(f1)}); };
    t.SpawnSwordSkill05_Id205 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnSwordSkill05_Id205", {p0, double(f1)});
    };
    t.SpawnRotateAttack_Id209 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnRotateAttack_Id209", {p0, double(f1)});
    };
    t.SpawnKnifeSkill04 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnKnifeSkill04", {p0, double(f1), double(f2)});
    };
    t.SpawnKnifeSkill_Id214 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnKnifeSkill_Id214", {p0, double(f1)});
    };
    t.SpawnRotateBlow_Id195 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnRotateBlow_Id195", {p0, double(f1)});
    };
    t.SpawnHitThrust2_Id199 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnHitThrust2_Id199", {p0, double(f1), double(f2)});
    };
    t.SpawnGodPower_Id200 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnGodPower_Id200", {p0, double(f1), double(f2)});
    };
    // Here a double comes first and the vectors follow at indices 1 and 2, so index 0 is not a
    // position for this family. The two vectors share a type, and their order is the sole thing
    // that tells them apart in the record.
    t.SpawnProjectile_Id19 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3, float f4) {
        Called("SpawnProjectile_Id19", {d0, p1, p2, double(f3), double(f4)});
    };
    t.SpawnHealing_Id20 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnHealing_Id20", {p0, double(f1), double(f2)});
    };
    t.SpawnHealing_Id21 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnHealing_Id21", {p0, double(f1), double(f2)});
    };
    t.SpawnHealing_Id22 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnHealing_Id22", {p0, double(f1), double(f2)});
    };
    t.SpawnAreaHealing_Id23 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnAreaHealing_Id23", {p0, double(f1), double(f2)});
    };
    t.SpawnHealing_Id24 = [](const D3DXVECTOR3& p0, float f1, float f2) {
        Called("SpawnHealing_Id24", {p0, double(f1), double(f2)});
    };
    // The third value is an integer, while SpawnRevival_Id423 to SpawnRevival_Id425 stop after the
    // float. A record of this call has three values, theirs have two.
    t.SpawnRevival_Id25 = [](const D3DXVECTOR3& p0, float f1, int32_t n2) {
        Called("SpawnRevival_Id25", {p0, double(f1), int64_t(n2)});
    };
    t.SpawnBillboards_Id26 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id26", {p0, double(f1)}); };
    t.SpawnCureBadStatus_Id27 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnCureBadStatus_Id27", {p0, double(f1)});
    };
    t.SpawnCureBadStatus_Id28 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnCureBadStatus_Id28", {p0, double(f1)});
    };
    t.SpawnBatPoison_Id29 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBatPoison_Id29", {p0, double(f1)}); };
    t.SpawnBatPoison_Id30 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBatPoison_Id30", {p0, double(f1)}); };
    t.SpawnSmoke_Id31 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnSmoke_Id31", {p0, double(f1)}); };
    t.SpawnSmoke_Id32 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnSmoke_Id32", {p0, double(f1)}); };
    t.SpawnSmoke_Id33 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnSmoke_Id33", {p0, double(f1)}); };
    t.SpawnBatPoison_Id34 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBatPoison_Id34", {p0, double(f1)}); };
    t.SpawnBillboards_Id35 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id35", {p0, double(f1)}); };
    t.SpawnThunderBall_Id36 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnThunderBall_Id36", {p0, double(f1)});
    };
    t.SpawnBatFailItem_Id371 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnBatFailItem_Id371", {p0, double(f1)});
    };
    t.SpawnBatFailItem_Id37 = [](const D3DXVECTOR3& p0, float f1) {
        Called("SpawnBatFailItem_Id37", {p0, double(f1)});
    };
    t.SpawnDowner_Id38 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnDowner_Id38", {p0, double(f1)}); };
    t.SpawnDowner_Id39 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnDowner_Id39", {p0, double(f1)}); };
    t.SpawnDowner_Id40 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnDowner_Id40", {p0, double(f1)}); };
    // The flag is kept as a separate third value even when false. A call with scale 1.0f and false
    // gives the position, 1.0 and 0, so the record has three values whichever way the flag is set.
    t.SpawnUpper_Id41 = [](const D3DXVECTOR3& p0, float f1, bool b2) {
        Called("SpawnUpper_Id41", {p0, double(f1), int64_t(b2)});
    };
    t.SpawnUpper_Id42 = [](const D3DXVECTOR3& p0, float f1, bool b2) {
        Called("SpawnUpper_Id42", {p0, double(f1), int64_t(b2)});
    };
    t.SpawnUpper_Id43 = [](const D3DXVECTOR3& p0, float f1, bool b2) {
        Called("SpawnUpper_Id43", {p0, double(f1), int64_t(b2)});
    };
    t.SpawnUpper_Id44 = [](const D3DXVECTOR3& p0, float f1, bool b2) {
        Called("SpawnUpper_Id44", {p0, double(f1), int64_t(b2)});
    };
    // Takes the request overload of Called, so the record has nine values although the call has
    // one argument. The five SpawnRequest stubs in this run differ from each other in their name
    // alone.
    t.SpawnUpper_Id357 = [](const SpawnRequest& r) { Called("SpawnUpper_Id357", r); };
    t.SpawnUpper_Id358 = [](const SpawnRequest& r) { Called("SpawnUpper_Id358", r); };
    t.SpawnUpper_Id359 = [](const SpawnRequest& r) { Called("SpawnUpper_Id359", r); };
    t.SpawnUpper_Id361 = [](const SpawnRequest& r) { Called("SpawnUpper_Id361", r); };
    t.SpawnUpper_Cmd77 = [](const SpawnRequest& r) { Called("SpawnUpper_Cmd77", r); };
    t.SpawnUpper_Id45 = [](const D3DXVECTOR3& p0, float f1, bool b2) {
        Called("SpawnUpper_Id45", {p0, double(f1), int64_t(b2)});
    };
    // A position is the whole argument list, so the braces hold one value. They are still needed,
    // as they are what turns the vector into the list that Called expects.
    t.SpawnFire_Id46 = [](const D3DXVECTOR3& p0) { Called("SpawnFire_Id46", {p0}); };
    t.SpawnFireStorm_Id47 = [](const D3DXVECTOR3& p0) { Called("SpawnFireStorm_Id47", {p0}); };
    t.SpawnEffectModel_Id48 = [](const D3DXVECTOR3& p0) { Called("SpawnEffectModel_Id48", {p0}); };
    t.SpawnGlaciation_Id49 = [](const D3DXVECTOR3& p0) { Called("SpawnGlaciation_Id49", {p0}); };
    t.SpawnEffectModel_Id50 = [](const D3DXVECTOR3& p0) { Called("SpawnEffectModel_Id50", {p0}); };
    t.SpawnThunderBall_Id51 = [](const D3DXVECTOR3& p0) { Called("SpawnThunderBall_Id51", {p0}); };
    // Two flags follow the integer, at indices 3 and 4, and are stored apart instead of being
    // packed together. A call with 2, true and false ends in 2, 1, 0. SpawnThunderBall_Id51 and
    // SpawnThunderBall_Id53 record the position and nothing more.
    t.SpawnThunderBall_Id52 = [](const D3DXVECTOR3& p0, float f1, int32_t n2, bool b3, bool b4) {
        Called("SpawnThunderBall_Id52", {p0, double(f1), int64_t(n2), int64_t(b3), int64_t(b4)});
    };
    t.SpawnThunderBall_Id53 = [](const D3DXVECTOR3& p0) { Called("SpawnThunderBall_Id53", {p0}); };
    t.SpawnThunderBall_Id54 = [](const D3DXVECTOR3& p0, float f1, int32_t n2, bool b3, bool b4) {
        Called("SpawnThunderBall_Id54", {p0, double(f1), int64_t(n2), int64_t(b3), int64_t(b4)});
    };
    t.SpawnRotateHit_Id55 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnRotateHit_Id55", {p0, double(f1)}); };
    t.SpawnCrush_Id416 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnCrush_Id416", {p0, double(f1)}); };
    t.SpawnCrush_Id417 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnCrush_Id417", {p0, double(f1)}); };
    t.SpawnCrush_Id56 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnCrush_Id56", {p0, double(f1)}); };
    t.SpawnWindSonic_Id57 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnWindSonic_Id57", {p0, double(f1)}); };
    t.SpawnWindSonic_Id58 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnWindSonic_Id58", {p0, double(f1)}); };
    t.SpawnTornado = [](const D3DXVECTOR3& p0) { Called("SpawnTornado", {p0}); };
    t.SpawnSmokeBall = [](const D3DXVECTOR3& p0) { Called("SpawnSmokeBall", {p0}); };
    t.SpawnFire_Id60 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnFire_Id60", {p0, double(f1)}); };
    t.SpawnSmoke_Id61 = [](const D3DXVECTOR3& p0) { Called("SpawnSmoke_Id61", {p0}); };
    t.SpawnHitThrust2_Id62 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnHitThrust2_Id62", {p0, double(f1)}); };
    // The leading double is stored as it comes. The record is therefore a number and two vectors,
    // the same shape that SpawnReppa, SpawnFireball_Id78 and SpawnFireball_Id79 leave.
    t.SpawnBillboards_Id63 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2) {
        Called("SpawnBillboards_Id63", {d0, p1, p2});
    };
    t.SpawnReppa = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2) { Called("SpawnReppa", {d0, p1, p2}); };
    t.SpawnKnifeSkill_Id65 = [](const D3DXVECTOR3& p0) { Called("SpawnKnifeSkill_Id65", {p0}); };
    t.SpawnKnifeSkill_Id66 = [](const D3DXVECTOR3& p0) { Called("SpawnKnifeSkill_Id66", {p0}); };
    t.SpawnGodPower_Id67 = [](const D3DXVECTOR3& p0) { Called("SpawnGodPower_Id67", {p0}); };
    t.SpawnProjectile_Id68 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3) { Called("SpawnProjectile_Id68", {d0, p1, p2, double(f3)}); };
    // The fifth value is a flag and is stored as int64_t. SpawnArrow_Id74 to SpawnArrow_Id76 have
    // a float in the same place and store a double, so index 4 changes type within the Arrow
    // slots.
    t.SpawnArrow_Id69 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3, bool b4) { Called("SpawnArrow_Id69", {d0, p1, p2, double(f3), int64_t(b4)}); };
    t.SpawnArrow_Id70 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3, bool b4) { Called("SpawnArrow_Id70", {d0, p1, p2, double(f3), int64_t(b4)}); };
    t.SpawnArrow_Id71 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3, bool b4) { Called("SpawnArrow_Id71", {d0, p1, p2, double(f3), int64_t(b4)}); };
    // Two vectors come first and the float last, at index 2. A reader looking for the float at
    // index 1, where the slots with a single position keep it, would meet a vector.
    t.SpawnDrain_Cmd108 = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float f2) { Called("SpawnDrain_Cmd108", {p0, p1, double(f2)}); };
    // Six values, two of them doubles at the source: the first and the last go in uncast, while
    // the two floats between them and the vectors are widened.
    t.SpawnProjectile_Id73 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3, float f4, double d5) { Called("SpawnProjectile_Id73", {d0, p1, p2, double(f3), double(f4), d5}); };
    t.SpawnArrow_Id74 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3, float f4) { Called("SpawnArrow_Id74", {d0, p1, p2, double(f3), double(f4)}); };
    t.SpawnArrow_Id75 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3, float f4) { Called("SpawnArrow_Id75", {d0, p1, p2, double(f3), double(f4)}); };
    t.SpawnArrow_Id76 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3, float f4) { Called("SpawnArrow_Id76", {d0, p1, p2, double(f3), double(f4)}); };
    t.SpawnExplosion_Id77 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnExplosion_Id77", {p0, double(f1)}); };
    t.SpawnFireball_Id78 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2) { Called("SpawnFireball_Id78", {d0, p1, p2}); };
    t.SpawnFireball_Id79 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2) { Called("SpawnFireball_Id79", {d0, p1, p2}); };
    t.SpawnBillboards_Id80 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id80", {p0, double(f1)}); };
    t.SpawnDrain_Id81 = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float f2) { Called("SpawnDrain_Id81", {p0, p1, double(f2)}); };
    t.SpawnDrain_Id82 = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float f2) { Called("SpawnDrain_Id82", {p0, p1, double(f2)}); };
    t.SpawnBillboards_Id83 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id83", {p0, double(f1)}); };
    t.SpawnDrain_Id72 = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float f2) { Called("SpawnDrain_Id72", {p0, p1, double(f2)}); };
    t.SpawnRotateHit_Id84 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnRotateHit_Id84", {p0, double(f1)}); };
    t.SpawnUpper_Id85 = [](const D3DXVECTOR3& p0, float f1, bool b2) { Called("SpawnUpper_Id85", {p0, double(f1), int64_t(b2)}); };
    t.SpawnUpper_Id86 = [](const D3DXVECTOR3& p0, float f1, bool b2) { Called("SpawnUpper_Id86", {p0, double(f1), int64_t(b2)}); };
    t.SpawnConcentrate_Id87 = [](const D3DXVECTOR3& p0) { Called("SpawnConcentrate_Id87", {p0}); };
    t.SpawnFireStorm_Id88 = [](const D3DXVECTOR3& p0) { Called("SpawnFireStorm_Id88", {p0}); };
    // One float more than the other SpawnCureBadStatus slots, which end after the first. The extra
    // value is at index 2.
    t.SpawnCureBadStatus_Id89 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnCureBadStatus_Id89", {p0, double(f1), double(f2)}); };
    t.SpawnHitThrust3_Id90 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnHitThrust3_Id90", {p0, double(f1), double(f2)}); };
    t.SpawnHealing_Id91 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnHealing_Id91", {p0, double(f1), double(f2)}); };
    // A second vector sits between the position and the float here; the other SpawnBatPoison slots
    // have one vector only, so their float is at index 1 and this one at index 2.
    t.SpawnBatPoison_Id92 = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float f2) { Called("SpawnBatPoison_Id92", {p0, p1, double(f2)}); };
    t.SpawnBillboards_Id93 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id93", {p0, double(f1)}); };
    t.SpawnBatPoison_Id94 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBatPoison_Id94", {p0, double(f1)}); };
    t.SpawnMorningShot = [](const D3DXVECTOR3& p0) { Called("SpawnMorningShot", {p0}); };
    t.SpawnFireBreath_Id223 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3) { Called("SpawnFireBreath_Id223", {d0, p1, p2, double(f3)}); };
    t.SpawnFireBreath_Id224 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3) { Called("SpawnFireBreath_Id224", {d0, p1, p2, double(f3)}); };
    t.SpawnFireBreath_Id225 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3) { Called("SpawnFireBreath_Id225", {d0, p1, p2, double(f3)}); };
    t.SpawnFireBreath_Id226 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3) { Called("SpawnFireBreath_Id226", {d0, p1, p2, double(f3)}); };
    t.SpawnCureBadStatus_Id373 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnCureBadStatus_Id373", {p0, double(f1)}); };
    t.SpawnCureBadStatus_Id374 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnCureBadStatus_Id374", {p0, double(f1)}); };
    t.SpawnCureBadStatus_Id375 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnCureBadStatus_Id375", {p0, double(f1)}); };
    t.SpawnCureBadStatus_Id376 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnCureBadStatus_Id376", {p0, double(f1)}); };
    // An unsigned value is widened through int64_t, which holds the full uint32_t range, so it
    // never turns negative: 0xFFFFFFFF is recorded as 4294967295. Expected values for this slot
    // must be written as unsigned numbers.
    t.SpawnBillboards_Id184 = [](const D3DXVECTOR3& p0, float f1, uint32_t n2) { Called("SpawnBillboards_Id184", {p0, double(f1), int64_t(n2)}); };
    // No vector at all: the values are integer, integer, float, integer. Code that takes a
    // position from index 0 of a record must leave this name out.
    t.SpawnCutIn = [](int32_t n0, int32_t n1, float f2, int32_t n3) { Called("SpawnCutIn", {int64_t(n0), int64_t(n1), double(f2), int64_t(n3)}); };
    // The signed parameter keeps its sign in the record, so a value with all 32 bits set appears
    // as -1, not as 4294967295 as it would for SpawnBillboards_Id184. The built entry for this
    // slot converts the same number to unsigned before it uses it.
    t.SpawnBillboards_Cmd145 = [](const D3DXVECTOR3& p0, float f1, int32_t n2) { Called("SpawnBillboards_Cmd145", {p0, double(f1), int64_t(n2)}); };
    t.SpawnEffectModel_Id441 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnEffectModel_Id441", {p0, double(f1)}); };
    t.SpawnCurseRain = [](const D3DXVECTOR3& p0, float f1, bool b2) { Called("SpawnCurseRain", {p0, double(f1), int64_t(b2)}); };
    // Stores the nine request fields, so two kill hits that differ just in option or value_a can
    // still be told apart in the list.
    t.SpawnKillHit = [](const SpawnRequest& r) { Called("SpawnKillHit", r); };
    t.SpawnFireSpear_Id446 = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float f2) { Called("SpawnFireSpear_Id446", {p0, p1, double(f2)}); };
    t.SpawnConcentrate_Id451 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnConcentrate_Id451", {p0, double(f1), double(f2)}); };
    t.SpawnMorielGourai = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float f2) { Called("SpawnMorielGourai", {p0, p1, double(f2)}); };
    // Two vectors without a float, unlike SpawnMorielGourai above and SpawnMorielHold below, which
    // add one at index 2.
    t.SpawnMorielAttack = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) { Called("SpawnMorielAttack", {p0, p1}); };
    t.SpawnFireSpear_Id455 = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float f2) { Called("SpawnFireSpear_Id455", {p0, p1, double(f2)}); };
    t.SpawnFireSpear_Id456 = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float f2) { Called("SpawnFireSpear_Id456", {p0, p1, double(f2)}); };
    // Records the launch without starting a flyer. The slot name is what ends up in the list, not
    // the name of the function that the built table puts here.
    t.launch_skeleton_flyer = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, double d2, float f3, int32_t n4) { Called("launch_skeleton_flyer", {p0, p1, d2, double(f3), int64_t(n4)}); };
    // Close to the skeleton stub above, but the fifth argument is a float and is recorded as a
    // double, where the skeleton's is an integer. The two calls cannot share one comparison at
    // index 4.
    t.launch_corvo_flyer = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, double d2, float f3, float f4) { Called("launch_corvo_flyer", {p0, p1, d2, double(f3), double(f4)}); };
    t.SpawnGalaxyBall = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnGalaxyBall", {p0, double(f1)}); };
    t.SpawnThunderBall_Id419 = [](const D3DXVECTOR3& p0) { Called("SpawnThunderBall_Id419", {p0}); };
    t.SpawnCrush_Id418 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnCrush_Id418", {p0, double(f1)}); };
    t.SpawnThunderBall_Id420 = [](const D3DXVECTOR3& p0) { Called("SpawnThunderBall_Id420", {p0}); };
    t.SpawnEffectModel_Id421 = [](const D3DXVECTOR3& p0) { Called("SpawnEffectModel_Id421", {p0}); };
    t.SpawnBillboards_Id422 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id422", {p0, double(f1)}); };
    t.SpawnRevival_Id423 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnRevival_Id423", {p0, double(f1)}); };
    t.SpawnRevival_Id424 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnRevival_Id424", {p0, double(f1)}); };
    t.SpawnRevival_Id425 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnRevival_Id425", {p0, double(f1)}); };
    t.SpawnWorldEnd_Id426 = [](const D3DXVECTOR3& p0) { Called("SpawnWorldEnd_Id426", {p0}); };
    t.SpawnWorldEnd_Id427 = [](const D3DXVECTOR3& p0) { Called("SpawnWorldEnd_Id427", {p0}); };
    t.SpawnCureBadStatus_Id428 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnCureBadStatus_Id428", {p0, double(f1)}); };
    // No flag follows the float here or in SpawnUpper_Id467, while SpawnUpper_Id41 to
    // SpawnUpper_Id45 carry one. Adding a zero for it would make the record claim an argument that
    // the slot does not have.
    t.SpawnUpper_Id430 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnUpper_Id430", {p0, double(f1)}); };
    t.SpawnIceberg = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnIceberg", {p0, double(f1)}); };
    t.SpawnCatastrophe = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnCatastrophe", {p0, double(f1)}); };
    t.SpawnTempest = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnTempest", {p0, double(f1)}); };
    t.SpawnFire_Id435 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnFire_Id435", {p0, double(f1)}); };
    t.SpawnByako_Id436 = [](const D3DXVECTOR3& p0, float f1, bool b2) { Called("SpawnByako_Id436", {p0, double(f1), int64_t(b2)}); };
    t.SpawnEffectModel_Id327 = [](const SpawnRequest& r) { Called("SpawnEffectModel_Id327", r); };
    t.SpawnRotateHit_Id437 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnRotateHit_Id437", {p0, double(f1)}); };
    t.SpawnSkillHit10_Id440 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnSkillHit10_Id440", {p0, double(f1)}); };
    t.SpawnKnifeSkill_Id442 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnKnifeSkill_Id442", {p0, double(f1)}); };
    // The shape varies within the SpawnFireSpear slots: two vectors here, one vector and a float
    // in SpawnFireSpear_Id445, and two vectors with a float in the others. Copying a line to add
    // another one means checking its parameters as well as its name.
    t.SpawnFireSpear_Id443 = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) { Called("SpawnFireSpear_Id443", {p0, p1}); };
    t.SpawnBillboards_Id444 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id444", {p0, double(f1)}); };
    t.SpawnBillboards_Id448 = [](const D3DXVECTOR3& p0, float f1, bool b2) { Called("SpawnBillboards_Id448", {p0, double(f1), int64_t(b2)}); };
    t.SpawnConcentrate_Id449 = [](const D3DXVECTOR3& p0, float f1, bool b2) { Called("SpawnConcentrate_Id449", {p0, double(f1), int64_t(b2)}); };
    t.SpawnBillboards_Id450 = [](const D3DXVECTOR3& p0, float f1, bool b2) { Called("SpawnBillboards_Id450", {p0, double(f1), int64_t(b2)}); };
    t.SpawnSmoke_Id187 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnSmoke_Id187", {p0, double(f1)}); };
    t.SpawnSkillHit10_Id188 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnSkillHit10_Id188", {p0, double(f1)}); };
    t.SpawnRotateAttack_Id189 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnRotateAttack_Id189", {p0, double(f1)}); };
    t.SpawnSkillHit1 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnSkillHit1", {p0, double(f1)}); };
    t.SpawnShearHit_Id193 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnShearHit_Id193", {p0, double(f1)}); };
    t.SpawnExplode_Id194 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnExplode_Id194", {p0, double(f1)}); };
    t.SpawnHitThrust3_Id196 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnHitThrust3_Id196", {p0, double(f1), double(f2)}); };
    t.SpawnIceNeedle2 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnIceNeedle2", {p0, double(f1), double(f2)}); };
    t.SpawnHitThrust3_Id198 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnHitThrust3_Id198", {p0, double(f1), double(f2)}); };
    t.SpawnSwordSkill_Id201 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnSwordSkill_Id201", {p0, double(f1), double(f2)}); };
    t.SpawnSwordSkill_Id202 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnSwordSkill_Id202", {p0, double(f1), double(f2)}); };
    t.SpawnNerithSkill7_Id203 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnNerithSkill7_Id203", {p0, double(f1)}); };
    t.SpawnEffectModel_Id206 = [](const D3DXVECTOR3& p0, float f1, float f2, float f3) { Called("SpawnEffectModel_Id206", {p0, double(f1), double(f2), double(f3)}); };
    t.SpawnEffectModel_Id207 = [](const D3DXVECTOR3& p0, float f1, float f2, float f3) { Called("SpawnEffectModel_Id207", {p0, double(f1), double(f2), double(f3)}); };
    t.SpawnEffectModel_Id208 = [](const D3DXVECTOR3& p0, float f1, float f2, float f3) { Called("SpawnEffectModel_Id208", {p0, double(f1), double(f2), double(f3)}); };
    t.SpawnKnifeSkill_Id210 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnKnifeSkill_Id210", {p0, double(f1)}); };
    // Two floats more than SpawnKnifeSkill_Id210, giving four values in all. The slots with
    // numbers next to each other are not interchangeable.
    t.SpawnKnifeSkill_Id211 = [](const D3DXVECTOR3& p0, float f1, float f2, float f3) { Called("SpawnKnifeSkill_Id211", {p0, double(f1), double(f2), double(f3)}); };
    t.SpawnRotateBlow_Id212 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnRotateBlow_Id212", {p0, double(f1)}); };
    t.SpawnFireSpear_Id445 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnFireSpear_Id445", {p0, double(f1)}); };
    t.SpawnFireSpear_Id447 = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float f2) { Called("SpawnFireSpear_Id447", {p0, p1, double(f2)}); };
    t.SpawnMorielHold = [](const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float f2) { Called("SpawnMorielHold", {p0, p1, double(f2)}); };
    t.SpawnMorielSexy = [](const D3DXVECTOR3& p0, float f1, bool b2) { Called("SpawnMorielSexy", {p0, double(f1), int64_t(b2)}); };
    t.SpawnBillboards_Id460 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id460", {p0, double(f1)}); };
    t.SpawnBillboards_Id461 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id461", {p0, double(f1)}); };
    t.SpawnBillboards_Id462 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id462", {p0, double(f1)}); };
    t.SpawnBillboards_Id168 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id168", {p0, double(f1)}); };
    t.SpawnBillboards_Id169 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id169", {p0, double(f1)}); };
    t.SpawnBillboards_Id170 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id170", {p0, double(f1)}); };
    t.SpawnBillboards_Id171 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id171", {p0, double(f1)}); };
    t.SpawnBillboards_Id172 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id172", {p0, double(f1)}); };
    t.SpawnBillboards_Id173 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnBillboards_Id173", {p0, double(f1), double(f2)}); };
    t.SpawnBillboards_Id174 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnBillboards_Id174", {p0, double(f1), double(f2)}); };
    t.SpawnBillboards_Id175 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnBillboards_Id175", {p0, double(f1), double(f2)}); };
    t.SpawnBillboards_Id176 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnBillboards_Id176", {p0, double(f1), double(f2)}); };
    t.SpawnBillboards_Id177 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnBillboards_Id177", {p0, double(f1), double(f2)}); };
    t.SpawnBillboards_Id178 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnBillboards_Id178", {p0, double(f1), double(f2)}); };
    t.SpawnBillboards_Id179 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id179", {p0, double(f1)}); };
    t.SpawnBillboards_Id180 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id180", {p0, double(f1)}); };
    t.SpawnBillboards_Id181 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id181", {p0, double(f1)}); };
    t.SpawnBillboards_Id182 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnBillboards_Id182", {p0, double(f1), double(f2)}); };
    t.SpawnBillboards_Id183 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnBillboards_Id183", {p0, double(f1), double(f2)}); };
    t.SpawnBillboards_Id458 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnBillboards_Id458", {p0, double(f1), double(f2)}); };
    t.SpawnBillboards_Id459 = [](const D3DXVECTOR3& p0, float f1, float f2) { Called("SpawnBillboards_Id459", {p0, double(f1), double(f2)}); };
    t.SpawnRotateHit_Id463 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnRotateHit_Id463", {p0, double(f1)}); };
    t.SpawnRotateHit_Id464 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnRotateHit_Id464", {p0, double(f1)}); };
    t.SpawnSmoke_Id465 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnSmoke_Id465", {p0, double(f1)}); };
    t.SpawnDarkMagic_Id466 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnDarkMagic_Id466", {p0, double(f1)}); };
    t.SpawnUpper_Id467 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnUpper_Id467", {p0, double(f1)}); };
    t.SpawnBillboards_Id468 = [](const D3DXVECTOR3& p0, float f1, int32_t n2) { Called("SpawnBillboards_Id468", {p0, double(f1), int64_t(n2)}); };
    // The same first four values as the SpawnFireBreath_Id223 to SpawnFireBreath_Id226 stubs, with
    // an integer added at index 4.
    t.SpawnFireBreath_Id469 = [](double d0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float f3, int32_t n4) { Called("SpawnFireBreath_Id469", {d0, p1, p2, double(f3), int64_t(n4)}); };
    t.SpawnNerithSkill7_Id470 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnNerithSkill7_Id470", {p0, double(f1)}); };
    t.SpawnBillboards_Id471 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id471", {p0, double(f1)}); };
    t.SpawnShearHit_Id472 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnShearHit_Id472", {p0, double(f1)}); };
    t.SpawnBillboards_Id474 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id474", {p0, double(f1)}); };
    t.SpawnExplode_Id393 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnExplode_Id393", {p0, double(f1)}); };
    // The double in the middle is stored uncast and the float after it is widened, so both end up
    // as doubles and are told apart by index 1 and index 2.
    t.launch_overruns = [](const D3DXVECTOR3& p0, double d1, float f2) { Called("launch_overruns", {p0, d1, double(f2)}); };
    t.SpawnEffectModel_Id475 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnEffectModel_Id475", {p0, double(f1)}); };
    t.SpawnBillboards_Id438 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnBillboards_Id438", {p0, double(f1)}); };
    t.SpawnRotateHit_Id439 = [](const D3DXVECTOR3& p0, float f1) { Called("SpawnRotateHit_Id439", {p0, double(f1)}); };
    t.SpawnCombo_Id338 = [](const SpawnRequest& r) { Called("SpawnCombo_Id338", r); };
    t.SpawnAria = [](const SpawnRequest& r) { Called("SpawnAria", r); };
    t.SpawnConcentrate_Id414 = [](const D3DXVECTOR3& p, int32_t n) {
        Called("SpawnConcentrate_Id414", {p, int64_t(n)});
    };
    t.SpawnConcentrate_Id415 = [](const D3DXVECTOR3& p, int32_t n) {
        Called("SpawnConcentrate_Id415", {p, int64_t(n)});
    };
    t.SpawnDowner_Id365 = [](const D3DXVECTOR3& p, float s) { Called("SpawnDowner_Id365", {p, double(s)}); };
    t.SpawnPopupMiss = [](const D3DXVECTOR3& p) { Called("SpawnPopupMiss", {p}); };
    t.SpawnPopupLevelUp = [](const D3DXVECTOR3& p) { Called("SpawnPopupLevelUp", {p}); };
    // The five number slots have identical parameters, so the digit in the name is what keeps them
    // apart in the list. The shown value is widened with its sign, and a negative number stays
    // negative.
    t.SpawnPopupNumber0 = [](const D3DXVECTOR3& p, int32_t v, bool b) {
        Called("SpawnPopupNumber0", {p, int64_t(v), int64_t(b)});
    };
    t.SpawnPopupNumber1 = [](const D3DXVECTOR3& p, int32_t v, bool b) {
        Called("SpawnPopupNumber1", {p, int64_t(v), int64_t(b)});
    };
    t.SpawnPopupNumber2 = [](const D3DXVECTOR3& p, int32_t v, bool b) {
        Called("SpawnPopupNumber2", {p, int64_t(v), int64_t(b)});
    };
    t.SpawnPopupNumber3 = [](const D3DXVECTOR3& p, int32_t v, bool b) {
        Called("SpawnPopupNumber3", {p, int64_t(v), int64_t(b)});
    };
    t.SpawnPopupNumber4 = [](const D3DXVECTOR3& p, int32_t v, bool b) {
        Called("SpawnPopupNumber4", {p, int64_t(v), int64_t(b)});
    };
    t.SpawnBallBurst = [](const D3DXVECTOR3& p, float s) { Called("SpawnBallBurst", {p, double(s)}); };
    t.SpawnBallStreak = [](const D3DXVECTOR3& p, float s) { Called("SpawnBallStreak", {p, double(s)}); };
    // The unsigned third value is widened to a non-negative int64_t, and life is a double that
    // needs no cast. The record has four values: vector, double, integer, double.
    t.SpawnElementSmoke = [](const D3DXVECTOR3& p, float s, uint32_t c, double life) {
        Called("SpawnElementSmoke", {p, double(s), int64_t(c), life});
    };
    // The trailing kind is unsigned and stored as an integer after two floats, which keeps it
    // apart from the numbers before it by type as well as by position.
    t.SpawnElementBalls = [](const D3DXVECTOR3& p, float a, float b, uint32_t kind) {
        Called("SpawnElementBalls", {p, double(a), double(b), int64_t(kind)});
    };
    // Returned by value, so each caller owns a full table and can change its slots without
    // touching another one. make_built_table relies on this.
    return t;
}

// The built spawners in place of their stubs.
command_spawners_t make_built_table() {
    // Starting from the stubs means a slot that gets a stub but no line below still works: it logs
    // and records its call instead of being empty. At present the assignments below replace each
    // stub that make_recording_table sets, so calls through the finished table no longer pass
    // through those stubs.
    command_spawners_t t = make_recording_table();
    // The leading :: names the function in the global namespace. Where the entry is a plain
    // address like this one, no code runs between the slot and the spawner, and the arguments
    // arrive exactly as the command passed them.
    t.SpawnBillboards_Id26 = &::SpawnBillboards_Id26;
    // stat raise and lower, healing, cure and revival, ice and wind
    t.SpawnDowner_Id364 = &::SpawnDowner_Id364;
    t.SpawnDowner_Id38 = &::SpawnDowner_Id38;
    t.SpawnDowner_Id39 = &::SpawnDowner_Id39;
    t.SpawnDowner_Id40 = &::SpawnDowner_Id40;
    t.SpawnUpper_Id41 = &::SpawnUpper_Id41;
    t.SpawnUpper_Id42 = &::SpawnUpper_Id42;
    t.SpawnUpper_Id43 = &::SpawnUpper_Id43;
    t.SpawnUpper_Id44 = &::SpawnUpper_Id44;
    t.SpawnUpper_Id45 = &::SpawnUpper_Id45;
    // The request spawners are entered by address and receive the whole request, in contrast to
    // their stubs, which split it into values for the list.
    t.SpawnUpper_Id357 = &::SpawnUpper_Id357;
    t.SpawnUpper_Id358 = &::SpawnUpper_Id358;
    t.SpawnUpper_Id359 = &::SpawnUpper_Id359;
    t.SpawnUpper_Id361 = &::SpawnUpper_Id361;
    t.SpawnHealing_Id20 = &::SpawnHealing_Id20;
    t.SpawnHealing_Id21 = &::SpawnHealing_Id21;
    t.SpawnHealing_Id22 = &::SpawnHealing_Id22;
    t.SpawnAreaHealing_Id23 = &::SpawnAreaHealing_Id23;
    t.SpawnHealing_Id24 = &::SpawnHealing_Id24;
    // The wrapper discards the result so that the entry returns nothing, like the stub it
    // replaces. A command that goes through the table therefore cannot get hold of what the
    // spawner returned.
    t.SpawnRevival_Id25 = [](const D3DXVECTOR3& p, float s, int32_t n) { (void)::SpawnRevival_Id25(p, s, n); };
    t.SpawnCureBadStatus_Id27 = &::SpawnCureBadStatus_Id27;
    t.SpawnCureBadStatus_Id28 = &::SpawnCureBadStatus_Id28;
    t.SpawnGlaciation_Id49 = &::SpawnGlaciation_Id49;
    t.SpawnTornado = &::SpawnTornado;
    // Arrow and projectile spawners.
    t.SpawnProjectile_Id19 = &::SpawnProjectile_Id19;
    t.SpawnWindSonic_Id57 = &::SpawnWindSonic_Id57;
    t.SpawnWindSonic_Id58 = &::SpawnWindSonic_Id58;
    t.SpawnReppa = &::SpawnReppa;
    // crush, upper-hit, concentration and aria spawners
    t.SpawnConcentrate_Id6 = &::SpawnConcentrate_Id6;
    // Replaces the request stub of the same name. It is grouped with the crush and concentration
    // entries, not with the SpawnUpper block above, so a search for SpawnUpper entries has to
    // cover more than one block.
    t.SpawnUpper_Cmd77 = &::SpawnUpper_Cmd77;
    t.SpawnCrush_Id416 = &::SpawnCrush_Id416;
    t.SpawnCrush_Id417 = &::SpawnCrush_Id417;
    t.SpawnCrush_Id56 = &::SpawnCrush_Id56;
    // Composed hits, ailments and drains, smoke, dust and models.
    t.SpawnBillboards_Id2 = &::SpawnBillboards_Id2;
    // The optional pointer goes through to the spawner unchanged, null included, whereas the stub
    // kept only the result of the null test.
    t.SpawnSmoke_Id3 = &::SpawnSmoke_Id3;
    t.SpawnBillboards_Id11 = &::SpawnBillboards_Id11;
    t.SpawnBillboards_Id12 = &::SpawnBillboards_Id12;
    t.SpawnBillboards_Id13 = &::SpawnBillboards_Id13;
    t.SpawnBillboards_Id14 = &::SpawnBillboards_Id14;
    t.SpawnBillboards_Id15 = &::SpawnBillboards_Id15;
    t.SpawnBillboards_Id16 = &::SpawnBillboards_Id16;
    t.SpawnBillboards_Id17 = &::SpawnBillboards_Id17;
    t.SpawnBillboards_Id18 = &::SpawnBillboards_Id18;
    t.SpawnSmoke_Id229 = &::SpawnSmoke_Id229;
    t.SpawnEffectModel_Id315 = &::SpawnEffectModel_Id315;
    t.SpawnEffectModel_Id316 = &::SpawnEffectModel_Id316;
    t.SpawnEffectModel_Id317 = &::SpawnEffectModel_Id317;
    t.SpawnEffectModel_Id328 = &::SpawnEffectModel_Id328;
    t.SpawnEffectModel_Id329 = &::SpawnEffectModel_Id329;
    t.SpawnEffectModel_Id330 = &::SpawnEffectModel_Id330;
    t.SpawnSmoke_Id190 = &::SpawnSmoke_Id190;
    t.SpawnBatPoison_Id29 = &::SpawnBatPoison_Id29;
    t.SpawnBatPoison_Id30 = &::SpawnBatPoison_Id30;
    t.SpawnSmoke_Id31 = &::SpawnSmoke_Id31;
    t.SpawnSmoke_Id32 = &::SpawnSmoke_Id32;
    t.SpawnSmoke_Id33 = &::SpawnSmoke_Id33;
    t.SpawnBatPoison_Id34 = &::SpawnBatPoison_Id34;
    t.SpawnBillboards_Id35 = &::SpawnBillboards_Id35;
    t.SpawnBatFailItem_Id371 = &::SpawnBatFailItem_Id371;
    t.SpawnBatFailItem_Id37 = &::SpawnBatFailItem_Id37;
    t.SpawnEffectModel_Id48 = &::SpawnEffectModel_Id48;
    t.SpawnEffectModel_Id50 = &::SpawnEffectModel_Id50;
    t.SpawnSmokeBall = &::SpawnSmokeBall;
    t.SpawnSmoke_Id61 = &::SpawnSmoke_Id61;
    t.SpawnBillboards_Id63 = &::SpawnBillboards_Id63;
    // flame and explosion, thunder and lightning, dark, grand-spell and marker spawners
    t.SpawnExplode_Id1 = &::SpawnExplode_Id1;
    t.SpawnFire_Id46 = &::SpawnFire_Id46;
    t.SpawnFireStorm_Id47 = &::SpawnFireStorm_Id47;
    t.SpawnFire_Id60 = &::SpawnFire_Id60;
    t.SpawnThunderBeam = &::SpawnThunderBeam;
    t.SpawnThunderBall_Id36 = &::SpawnThunderBall_Id36;
    t.SpawnThunderBall_Id51 = &::SpawnThunderBall_Id51;
    t.SpawnThunderBall_Id52 = &::SpawnThunderBall_Id52;
    t.SpawnThunderBall_Id53 = &::SpawnThunderBall_Id53;
    t.SpawnThunderBall_Id54 = &::SpawnThunderBall_Id54;
    // Same reason for the wrapper as SpawnRevival_Id25: the result is dropped. SpawnGodPower_Id67
    // further down needs none and is entered by address.
    t.SpawnGodPower_Id200 = [](const D3DXVECTOR3& p, float s, float b) { (void)::SpawnGodPower_Id200(p, s, b); };
    t.SpawnMagicSquare = &::SpawnMagicSquare;
    // Thrust hits, knife and sword skills, spins, combos and skill hits.
    t.SpawnHitThrust2_Id199 = &::SpawnHitThrust2_Id199;
    t.SpawnHitThrust2_Id62 = &::SpawnHitThrust2_Id62;
    t.SpawnHitThrust3_Id256 = &::SpawnHitThrust3_Id256;
    t.SpawnHitThrust3_Cmd25 = &::SpawnHitThrust3_Cmd25;
    t.SpawnLightningVolt_Id240 = &::SpawnLightningVolt_Id240;
    t.SpawnKnifeSkill04 = &::SpawnKnifeSkill04;
    t.SpawnKnifeSkill_Id214 = &::SpawnKnifeSkill_Id214;
    t.SpawnSwordSkill04 = &::SpawnSwordSkill04;
    t.SpawnSwordSkill05_Id205 = &::SpawnSwordSkill05_Id205;
    t.SpawnSwordSkill05_Id260 = &::SpawnSwordSkill05_Id260;
    t.SpawnSwordSkill05_Id262 = &::SpawnSwordSkill05_Id262;
    t.SpawnNerithSkill7_Id351 = &::SpawnNerithSkill7_Id351;
    t.SpawnRotateAttack_Id209 = &::SpawnRotateAttack_Id209;
    t.SpawnRotateAttack_Id248 = &::SpawnRotateAttack_Id248;
    t.SpawnRotateHit_Id55 = &::SpawnRotateHit_Id55;
    t.SpawnRotateBlow_Id195 = &::SpawnRotateBlow_Id195;
    t.SpawnCombo_Id5 = &::SpawnCombo_Id5;
    // The slot speaks bool and the call passes 1 or 0, written out so that the conversion is
    // visible. The value named sound here is the one the stub records as its third, with the same
    // 1 or 0.
    t.SpawnCombo_Id7 = [](const D3DXVECTOR3& p, float s, bool sound) { ::SpawnCombo_Id7(p, s, sound ? 1 : 0); };
    t.SpawnCombo_Id8 = [](const D3DXVECTOR3& p, float s, bool sound) { ::SpawnCombo_Id8(p, s, sound ? 1 : 0); };
    t.SpawnCombo_Id10 = &::SpawnCombo_Id10;
    t.SpawnSkillHit10_Id191 = &::SpawnSkillHit10_Id191;
    t.SpawnSkillHit10_Id230 = &::SpawnSkillHit10_Id230;
    t.SpawnSkillHit10_Id231 = &::SpawnSkillHit10_Id231;
    // Commands 101 to 170.
    t.SpawnKnifeSkill_Id65 = &::SpawnKnifeSkill_Id65;
    t.SpawnKnifeSkill_Id66 = &::SpawnKnifeSkill_Id66;
    t.SpawnGodPower_Id67 = &::SpawnGodPower_Id67;
    t.SpawnProjectile_Id68 = &::SpawnProjectile_Id68;
    t.SpawnArrow_Id69 = &::SpawnArrow_Id69;
    t.SpawnArrow_Id70 = &::SpawnArrow_Id70;
    t.SpawnArrow_Id71 = &::SpawnArrow_Id71;
    t.SpawnDrain_Cmd108 = &::SpawnDrain_Cmd108;
    t.SpawnProjectile_Id73 = &::SpawnProjectile_Id73;
    t.SpawnArrow_Id74 = &::SpawnArrow_Id74;
    t.SpawnArrow_Id75 = &::SpawnArrow_Id75;
    t.SpawnArrow_Id76 = &::SpawnArrow_Id76;
    t.SpawnExplosion_Id77 = &::SpawnExplosion_Id77;
    t.SpawnFireball_Id78 = &::SpawnFireball_Id78;
    t.SpawnFireball_Id79 = &::SpawnFireball_Id79;
    t.SpawnBillboards_Id80 = &::SpawnBillboards_Id80;
    t.SpawnDrain_Id81 = &::SpawnDrain_Id81;
    t.SpawnDrain_Id82 = &::SpawnDrain_Id82;
    t.SpawnBillboards_Id83 = &::SpawnBillboards_Id83;
    t.SpawnDrain_Id72 = &::SpawnDrain_Id72;
    t.SpawnRotateHit_Id84 = &::SpawnRotateHit_Id84;
    t.SpawnUpper_Id85 = &::SpawnUpper_Id85;
    t.SpawnUpper_Id86 = &::SpawnUpper_Id86;
    t.SpawnConcentrate_Id87 = &::SpawnConcentrate_Id87;
    t.SpawnFireStorm_Id88 = &::SpawnFireStorm_Id88;
    t.SpawnCureBadStatus_Id89 = &::SpawnCureBadStatus_Id89;
    t.SpawnHitThrust3_Id90 = &::SpawnHitThrust3_Id90;
    t.SpawnHealing_Id91 = &::SpawnHealing_Id91;
    t.SpawnBatPoison_Id92 = &::SpawnBatPoison_Id92;
    t.SpawnBillboards_Id93 = &::SpawnBillboards_Id93;
    t.SpawnBatPoison_Id94 = &::SpawnBatPoison_Id94;
    t.SpawnMorningShot = &::SpawnMorningShot;
    t.SpawnFireBreath_Id223 = &::SpawnFireBreath_Id223;
    t.SpawnFireBreath_Id224 = &::SpawnFireBreath_Id224;
    t.SpawnFireBreath_Id225 = &::SpawnFireBreath_Id225;
    t.SpawnFireBreath_Id226 = &::SpawnFireBreath_Id226;
    t.SpawnCureBadStatus_Id373 = &::SpawnCureBadStatus_Id373;
    t.SpawnCureBadStatus_Id374 = &::SpawnCureBadStatus_Id374;
    t.SpawnCureBadStatus_Id375 = &::SpawnCureBadStatus_Id375;
    t.SpawnCureBadStatus_Id376 = &::SpawnCureBadStatus_Id376;
    // Entered by address, so the unsigned third argument is handed on as it is. The Cmd145 entry
    // below has to convert its signed one first.
    t.SpawnBillboards_Id184 = &::SpawnBillboards_Id184;
    t.SpawnEffectModel_Id441 = &::SpawnEffectModel_Id441;
    // The request reaches the spawner in one piece, so a field added to SpawnRequest needs no
    // change on this line, while the recording side would have to list it in Called.
    t.SpawnKillHit = &::SpawnKillHit;
    t.SpawnFireSpear_Id446 = &::SpawnFireSpear_Id446;
    t.SpawnConcentrate_Id451 = &::SpawnConcentrate_Id451;
    t.SpawnMorielGourai = &::SpawnMorielGourai;
    t.SpawnMorielAttack = &::SpawnMorielAttack;
    t.SpawnFireSpear_Id455 = &::SpawnFireSpear_Id455;
    t.SpawnFireSpear_Id456 = &::SpawnFireSpear_Id456;
    t.SpawnGalaxyBall = &::SpawnGalaxyBall;
    t.SpawnThunderBall_Id419 = &::SpawnThunderBall_Id419;
    t.SpawnCrush_Id418 = &::SpawnCrush_Id418;
    t.SpawnThunderBall_Id420 = &::SpawnThunderBall_Id420;
    t.SpawnEffectModel_Id421 = &::SpawnEffectModel_Id421;
    t.SpawnBillboards_Id422 = &::SpawnBillboards_Id422;
    t.SpawnRevival_Id423 = &::SpawnRevival_Id423;
    t.SpawnRevival_Id424 = &::SpawnRevival_Id424;
    t.SpawnRevival_Id425 = &::SpawnRevival_Id425;
    t.SpawnWorldEnd_Id426 = &::SpawnWorldEnd_Id426;
    t.SpawnWorldEnd_Id427 = &::SpawnWorldEnd_Id427;
    t.SpawnCureBadStatus_Id428 = &::SpawnCureBadStatus_Id428;
    t.SpawnUpper_Id430 = &::SpawnUpper_Id430;
    t.SpawnIceberg = &::SpawnIceberg;
    t.SpawnCatastrophe = &::SpawnCatastrophe;
    // The four arguments keep their order: picture, letter, a float and mirror. These names also
    // tell what the integers in the stub's record stand for, at indices 0, 1 and 3.
    t.SpawnCutIn = [](int32_t picture, int32_t letter, float s, int32_t mirror) {
        (void)::SpawnCutIn(picture, letter, s, mirror);  // the effect table owns the cut-in
    };
    // Turns the signed slot value into the unsigned colour by reinterpreting it modulo 2 to the
    // 32nd, which keeps the bits: -1 becomes 0xFFFFFFFF and -16777216 becomes 0xFF000000. A colour
    // whose top bit is set is negative in the slot, so it must not be range-checked as a number
    // before it gets here.
    t.SpawnBillboards_Cmd145 = [](const D3DXVECTOR3& p, float s, int32_t colour) {
        ::SpawnBillboards_Cmd145(p, s, uint32_t(colour));
    };
    // Passes the bool as 1 or 0. The entries for SpawnByako_Id436, SpawnBillboards_Id448,
    // SpawnConcentrate_Id449, SpawnBillboards_Id450 and SpawnMorielSexy below do the same.
    t.SpawnCurseRain = [](const D3DXVECTOR3& p, float s, bool flag) { ::SpawnCurseRain(p, s, flag ? 1 : 0); };
    // The flyers are not effect spawners from the global namespace, so they are named without the
    // leading ::. The slot keeps its launch_ name while the function starts with start_, so a
    // search for one does not find the other.
    t.launch_skeleton_flyer = &start_skeleton_flyer;
    t.launch_corvo_flyer = &start_corvo_flyer;
    // Commands 171 to 244.
    t.SpawnTempest = &::SpawnTempest;
    t.SpawnFire_Id435 = &::SpawnFire_Id435;
    // With true the spawner receives 1 as its last argument and with false 0, so it sees no other
    // value through this slot.
    t.SpawnByako_Id436 = [](const D3DXVECTOR3& p, float s, bool flag) { ::SpawnByako_Id436(p, s, flag ? 1 : 0); };
    t.SpawnEffectModel_Id327 = &::SpawnEffectModel_Id327;
    t.SpawnRotateHit_Id437 = &::SpawnRotateHit_Id437;
    t.SpawnSkillHit10_Id440 = &::SpawnSkillHit10_Id440;
    t.SpawnKnifeSkill_Id442 = &::SpawnKnifeSkill_Id442;
    t.SpawnFireSpear_Id443 = &::SpawnFireSpear_Id443;
    t.SpawnBillboards_Id444 = &::SpawnBillboards_Id444;
    t.SpawnBillboards_Id448 = [](const D3DXVECTOR3& p, float s, bool flag) { ::SpawnBillboards_Id448(p, s, flag ? 1 : 0); };
    t.SpawnConcentrate_Id449 = [](const D3DXVECTOR3& p, float s, bool flag) { ::SpawnConcentrate_Id449(p, s, flag ? 1 : 0); };
    t.SpawnBillboards_Id450 = [](const D3DXVECTOR3& p, float s, bool flag) { ::SpawnBillboards_Id450(p, s, flag ? 1 : 0); };
    t.SpawnSmoke_Id187 = &::SpawnSmoke_Id187;
    t.SpawnSkillHit10_Id188 = &::SpawnSkillHit10_Id188;
    t.SpawnRotateAttack_Id189 = &::SpawnRotateAttack_Id189;
    t.SpawnSkillHit1 = &::SpawnSkillHit1;
    t.SpawnShearHit_Id193 = &::SpawnShearHit_Id193;
    t.SpawnExplode_Id194 = &::SpawnExplode_Id194;
    t.SpawnHitThrust3_Id196 = &::SpawnHitThrust3_Id196;
    t.SpawnIceNeedle2 = &::SpawnIceNeedle2;
    t.SpawnHitThrust3_Id198 = &::SpawnHitThrust3_Id198;
    t.SpawnSwordSkill_Id201 = &::SpawnSwordSkill_Id201;
    t.SpawnSwordSkill_Id202 = &::SpawnSwordSkill_Id202;
    t.SpawnNerithSkill7_Id203 = &::SpawnNerithSkill7_Id203;
    t.SpawnEffectModel_Id206 = &::SpawnEffectModel_Id206;
    t.SpawnEffectModel_Id207 = &::SpawnEffectModel_Id207;
    t.SpawnEffectModel_Id208 = &::SpawnEffectModel_Id208;
    t.SpawnKnifeSkill_Id210 = &::SpawnKnifeSkill_Id210;
    t.SpawnKnifeSkill_Id211 = &::SpawnKnifeSkill_Id211;
    t.SpawnRotateBlow_Id212 = &::SpawnRotateBlow_Id212;
    t.SpawnFireSpear_Id445 = &::SpawnFireSpear_Id445;
    t.SpawnFireSpear_Id447 = &::SpawnFireSpear_Id447;
    t.SpawnMorielHold = &::SpawnMorielHold;
    // The single wrapped entry in this run of addresses; the neighbouring SpawnMorielHold has no
    // flag and goes in directly.
    t.SpawnMorielSexy = [](const D3DXVECTOR3& p, float s, bool flag) { ::SpawnMorielSexy(p, s, flag ? 1 : 0); };
    t.SpawnBillboards_Id460 = &::SpawnBillboards_Id460;
    t.SpawnBillboards_Id461 = &::SpawnBillboards_Id461;
    t.SpawnBillboards_Id462 = &::SpawnBillboards_Id462;
    t.SpawnBillboards_Id168 = &::SpawnBillboards_Id168;
    t.SpawnBillboards_Id169 = &::SpawnBillboards_Id169;
    t.SpawnBillboards_Id170 = &::SpawnBillboards_Id170;
    t.SpawnBillboards_Id171 = &::SpawnBillboards_Id171;
    t.SpawnBillboards_Id172 = &::SpawnBillboards_Id172;
    t.SpawnBillboards_Id173 = &::SpawnBillboards_Id173;
    t.SpawnBillboards_Id174 = &::SpawnBillboards_Id174;
    t.SpawnBillboards_Id175 = &::SpawnBillboards_Id175;
    t.SpawnBillboards_Id176 = &::SpawnBillboards_Id176;
    t.SpawnBillboards_Id177 = &::SpawnBillboards_Id177;
    t.SpawnBillboards_Id178 = &::SpawnBillboards_Id178;
    t.SpawnBillboards_Id179 = &::SpawnBillboards_Id179;
    t.SpawnBillboards_Id180 = &::SpawnBillboards_Id180;
    t.SpawnBillboards_Id181 = &::SpawnBillboards_Id181;
    t.SpawnBillboards_Id182 = &::SpawnBillboards_Id182;
    t.SpawnBillboards_Id183 = &::SpawnBillboards_Id183;
    t.SpawnBillboards_Id458 = &::SpawnBillboards_Id458;
    t.SpawnBillboards_Id459 = &::SpawnBillboards_Id459;
    t.SpawnRotateHit_Id463 = &::SpawnRotateHit_Id463;
    t.SpawnRotateHit_Id464 = &::SpawnRotateHit_Id464;
    t.SpawnSmoke_Id465 = &::SpawnSmoke_Id465;
    t.SpawnDarkMagic_Id466 = &::SpawnDarkMagic_Id466;
    t.SpawnUpper_Id467 = &::SpawnUpper_Id467;
    t.SpawnBillboards_Id468 = &::SpawnBillboards_Id468;
    t.SpawnFireBreath_Id469 = &::SpawnFireBreath_Id469;
    t.SpawnNerithSkill7_Id470 = &::SpawnNerithSkill7_Id470;
    t.SpawnBillboards_Id471 = &::SpawnBillboards_Id471;
    t.SpawnShearHit_Id472 = &::SpawnShearHit_Id472;
    t.SpawnBillboards_Id474 = &::SpawnBillboards_Id474;
    t.SpawnExplode_Id393 = &::SpawnExplode_Id393;
    // Slot and function have unrelated names here: a command calls launch_overruns, and
    // start_stampede does the work. The recording list shows launch_overruns for the same call.
    t.launch_overruns = &start_stampede;
    t.SpawnEffectModel_Id475 = &::SpawnEffectModel_Id475;
    t.SpawnBillboards_Id438 = &::SpawnBillboards_Id438;
    t.SpawnRotateHit_Id439 = &::SpawnRotateHit_Id439;
    // The singly effects' own rows.
    t.SpawnCombo_Id338 = &::SpawnCombo_Id338;
    // Receives the request by reference and passes it on, dropping the result. The reference is
    // used only during the call, so a temporary request at the caller is enough as far as this
    // wrapper goes.
    t.SpawnAria = [](const SpawnRequest& r) { (void)::SpawnAria(r); };
    t.SpawnConcentrate_Id414 = &::SpawnConcentrate_Id414;
    t.SpawnConcentrate_Id415 = &::SpawnConcentrate_Id415;
    t.SpawnDowner_Id365 = &::SpawnDowner_Id365;
    // The popup entries are wrapped for the sake of their result, which no slot hands back. Their
    // arguments pass through untouched, including the bool, which is not turned into 1 or 0 here.
    t.SpawnPopupMiss = [](const D3DXVECTOR3& p) { (void)::SpawnPopupMiss(p); };
    t.SpawnPopupLevelUp = [](const D3DXVECTOR3& p) { (void)::SpawnPopupLevelUp(p); };
    // The five number wrappers must each forward to the function with their own digit. Because the
    // signatures are identical, a mix-up would compile and would show the wrong popup kind without
    // any error.
    t.SpawnPopupNumber0 = [](const D3DXVECTOR3& p, int32_t v, bool b) { (void)::SpawnPopupNumber0(p, v, b); };
    t.SpawnPopupNumber1 = [](const D3DXVECTOR3& p, int32_t v, bool b) { (void)::SpawnPopupNumber1(p, v, b); };
    t.SpawnPopupNumber2 = [](const D3DXVECTOR3& p, int32_t v, bool b) { (void)::SpawnPopupNumber2(p, v, b); };
    t.SpawnPopupNumber3 = [](const D3DXVECTOR3& p, int32_t v, bool b) { (void)::SpawnPopupNumber3(p, v, b); };
    t.SpawnPopupNumber4 = [](const D3DXVECTOR3& p, int32_t v, bool b) { (void)::SpawnPopupNumber4(p, v, b); };
    // The attendants' element balls, ball bursts, ball streaks and element smoke.
    t.SpawnBallBurst = &::SpawnBallBurst;
    t.SpawnBallStreak = &::SpawnBallStreak;
    // The unsigned value and the life time go straight to the spawner in their own types; the
    // widening to int64_t belongs to the record alone.
    t.SpawnElementSmoke = &::SpawnElementSmoke;
    t.SpawnElementBalls = &::SpawnElementBalls;
    // Hands back a finished copy. Later changes to the stubs in another table do not reach it, as
    // the two tables share no slots.
    return t;
}

// Builds the table on first use and returns the same object from then on. If a table is installed
// before anyone asks and stays installed, this one is not built.
const command_spawners_t& built_table() {
    // A local static is set up when control first gets here, which avoids depending on the order
    // in which globals of different source files start up. The language also guarantees a single
    // initialisation if two threads arrive together.
    static const command_spawners_t t = make_built_table();
    return t;
}

// The table chosen by install_command_spawners, or null for the default. It is a borrowed pointer:
// nothing here copies or frees what it points to. The null is set before any start-up code runs,
// so an early call to command_spawners() finds a valid state.
const command_spawners_t* g_installed = nullptr;

}  // namespace

// The choice is made anew on each call. A caller that keeps the returned reference stays with the
// table it got and does not notice a later install, so code that should follow a switch has to
// call this again.
const command_spawners_t& command_spawners() { return g_installed ? *g_installed : built_table(); }

// Gives the table of stubs for installing, for example with
// install_command_spawners(&recording_command_spawners()). Getting it neither installs it nor
// turns recording on; both are separate steps.
const command_spawners_t& recording_command_spawners() {
    // A separate object from the copy that make_built_table starts with. It is static, so its
    // address stays valid until the program shuts down, as an installed table needs.
    static const command_spawners_t t = make_recording_table();
    return t;
}

// Stores the address and nothing else, so the table has to outlive its use here; a local table
// must be uninstalled before it goes out of scope. Passing null brings the built table back. The
// recording flag and the recorded calls are left as they are.
void install_command_spawners(const command_spawners_t* table) { g_installed = table; }

// Switches recording without touching the list, so a pause does not lose earlier calls. On, two
// stub calls, off, one call, on, one call leaves three entries. For a fresh run call
// clear_spawner_calls as well.
void set_spawner_recording(bool on) { g_spawner_recording = on; }
// Returns the live list, not a snapshot. A further recorded call can move its storage and a clear
// empties it, so iterators and references to entries must not be kept across either; copy the
// vector to hold on to a result.
const std::vector<spawner_call_t>& recorded_spawner_calls() { return g_spawner_calls; }
// Empties the list and leaves the flag alone, so recording goes on with the next stub call if it
// was on.
void clear_spawner_calls() { g_spawner_calls.clear(); }

}  // namespace ronsel::battle::effect
