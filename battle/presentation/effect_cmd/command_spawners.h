// The spawners the battle effect commands 1 to 244 call, as a table of
// function pointers: each command row calls its entry once per mark. The
// singly effects, hit marks and attendants (singly_effects.h) call the same
// table: the rows they share with the commands and, at its end, their own. An
// entry whose spawner is not built yet is a recording stub: it says once in
// the log that the spawner is not built and, while recording is on, writes
// its name and arguments to the journal. A spawner that lands replaces its
// stub line in command_spawners.cpp with the address of the real function.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"

// One argument of a recorded spawner call: integers (bytes, flags, colours
// as their 32-bit value), reals, points and directions, names.
using EffectValue = std::variant<int64_t, double, D3DXVECTOR3, std::string>;

namespace ronsel::battle::effect {

// Holds one plain function pointer per spawner, so a command row reaches its effect by field name
// and never learns whether a real spawner or a stub answers. Each entry returns void: the caller
// gets no handle and no success flag back. The fields have no default initialisers, so one left
// out of an aggregate initialiser becomes null, and calling it is undefined behaviour. Stubs feed
// the journal through the two Called overloads, and the journal is then read and emptied through
// the free functions at the end. Default arguments are not part of a pointer type, so a row must
// pass the full argument list even if the spawner behind it declares defaults.
struct command_spawners_t {
    void (*SpawnDowner_Id364)(const D3DXVECTOR3&, float);
    void (*SpawnExplode_Id1)(const D3DXVECTOR3&, float);
    // The trailing pointer can be null, unlike the references beside it, so a spawner put here has
    // to test it before reading. The journal keeps only whether it was given: two calls with
    // different non-null drifts record the same arguments.
    void (*SpawnBillboards_Id2)(const D3DXVECTOR3&, float, const D3DXVECTOR3*);
    void (*SpawnSmoke_Id3)(const D3DXVECTOR3&, float, const D3DXVECTOR3*);
    // This entry takes an int32_t in third place where SpawnCombo_Id7 and SpawnCombo_Id8 take a
    // bool. The conversion is silent, so a row moved from this entry to one of those would turn a
    // 2 into plain true.
    void (*SpawnCombo_Id5)(const D3DXVECTOR3&, float, int32_t);
    // The second argument is a whole number here, not the float that most neighbours take. A scale
    // such as 1.5f passed by habit compiles and arrives as 1.
    void (*SpawnConcentrate_Id6)(const D3DXVECTOR3&, int32_t);
    void (*SpawnCombo_Id7)(const D3DXVECTOR3&, float, bool);
    void (*SpawnCombo_Id8)(const D3DXVECTOR3&, float, bool);
    void (*SpawnMagicSquare)(const D3DXVECTOR3&, float);
    void (*SpawnCombo_Id10)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id11)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id12)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id13)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id14)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id15)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id16)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id17)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id18)(const D3DXVECTOR3&, float);
    void (*SpawnSmoke_Id229)(const D3DXVECTOR3&, float);
    void (*SpawnSkillHit10_Id230)(const D3DXVECTOR3&, float);
    void (*SpawnSkillHit10_Id231)(const D3DXVECTOR3&, float);
    void (*SpawnRotateAttack_Id248)(const D3DXVECTOR3&, float);
    void (*SpawnThunderBeam)(const D3DXVECTOR3&, float);
    void (*SpawnHitThrust3_Id256)(const D3DXVECTOR3&, float, float);
    void (*SpawnHitThrust3_Cmd25)(const D3DXVECTOR3&, float, float);
    void (*SpawnLightningVolt_Id240)(const D3DXVECTOR3&, float, float);
    // The last argument is a double while the one before it is a float. Widening a float keeps its
    // rounding: 0.1f becomes about 0.100000001 as a double, so a check against the literal 0.1
    // fails, whereas 0.5f matches 0.5 exactly.
    void (*SpawnNerithSkill7_Id351)(const D3DXVECTOR3&, float, double);
    void (*SpawnSwordSkill05_Id260)(const D3DXVECTOR3&, float);
    void (*SpawnSwordSkill05_Id262)(const D3DXVECTOR3&, float);
    // Three floats in a row have nothing but their order to tell them apart. Swapping two of them
    // in a command row still compiles, and shows only in the picture or in the order of the
    // journal's arguments.
    void (*SpawnEffectModel_Id315)(const D3DXVECTOR3&, float, float, float);
    void (*SpawnEffectModel_Id316)(const D3DXVECTOR3&, float, float, float);
    void (*SpawnEffectModel_Id317)(const D3DXVECTOR3&, float, float, float);
    void (*SpawnEffectModel_Id328)(const D3DXVECTOR3&, float, float, float);
    void (*SpawnEffectModel_Id329)(const D3DXVECTOR3&, float, float, float);
    void (*SpawnEffectModel_Id330)(const D3DXVECTOR3&, float, float, float);
    void (*SpawnSmoke_Id190)(const D3DXVECTOR3&, float);
    void (*SpawnSkillHit10_Id191)(const D3DXVECTOR3&, float);
    void (*SpawnSwordSkill04)(const D3DXVECTOR3&, float);
    void (*SpawnSwordSkill05_Id205)(const D3DXVECTOR3&, float);
    void (*SpawnRotateAttack_Id209)(const D3DXVECTOR3&, float);
    void (*SpawnKnifeSkill04)(const D3DXVECTOR3&, float, float);
    void (*SpawnKnifeSkill_Id214)(const D3DXVECTOR3&, float);
    void (*SpawnRotateBlow_Id195)(const D3DXVECTOR3&, float);
    void (*SpawnHitThrust2_Id199)(const D3DXVECTOR3&, float, float);
    void (*SpawnGodPower_Id200)(const D3DXVECTOR3&, float, float);
    // In this shape a double comes first, then two vectors. The vectors share one type, so
    // exchanging them compiles without a warning; keep their order the same as in the spawner's
    // own declaration.
    void (*SpawnProjectile_Id19)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float, float);
    void (*SpawnHealing_Id20)(const D3DXVECTOR3&, float, float);
    void (*SpawnHealing_Id21)(const D3DXVECTOR3&, float, float);
    void (*SpawnHealing_Id22)(const D3DXVECTOR3&, float, float);
    void (*SpawnAreaHealing_Id23)(const D3DXVECTOR3&, float, float);
    void (*SpawnHealing_Id24)(const D3DXVECTOR3&, float, float);
    // The third argument is an int32_t, while the healing entries just above take a float there. A
    // row copied from them with 2.9f would deliver 2.
    void (*SpawnRevival_Id25)(const D3DXVECTOR3&, float, int32_t);
    void (*SpawnBillboards_Id26)(const D3DXVECTOR3&, float);
    void (*SpawnCureBadStatus_Id27)(const D3DXVECTOR3&, float);
    void (*SpawnCureBadStatus_Id28)(const D3DXVECTOR3&, float);
    void (*SpawnBatPoison_Id29)(const D3DXVECTOR3&, float);
    void (*SpawnBatPoison_Id30)(const D3DXVECTOR3&, float);
    void (*SpawnSmoke_Id31)(const D3DXVECTOR3&, float);
    void (*SpawnSmoke_Id32)(const D3DXVECTOR3&, float);
    void (*SpawnSmoke_Id33)(const D3DXVECTOR3&, float);
    void (*SpawnBatPoison_Id34)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id35)(const D3DXVECTOR3&, float);
    void (*SpawnThunderBall_Id36)(const D3DXVECTOR3&, float);
    void (*SpawnBatFailItem_Id371)(const D3DXVECTOR3&, float);
    void (*SpawnBatFailItem_Id37)(const D3DXVECTOR3&, float);
    void (*SpawnDowner_Id38)(const D3DXVECTOR3&, float);
    void (*SpawnDowner_Id39)(const D3DXVECTOR3&, float);
    void (*SpawnDowner_Id40)(const D3DXVECTOR3&, float);
    void (*SpawnUpper_Id41)(const D3DXVECTOR3&, float, bool);
    void (*SpawnUpper_Id42)(const D3DXVECTOR3&, float, bool);
    void (*SpawnUpper_Id43)(const D3DXVECTOR3&, float, bool);
    void (*SpawnUpper_Id44)(const D3DXVECTOR3&, float, bool);
    // This group takes one SpawnRequest instead of separate arguments, so its stubs use the Called
    // overload for requests. The request comes by reference and may be a temporary of the calling
    // row, so a spawner that needs it after returning must copy what it needs.
    void (*SpawnUpper_Id357)(const SpawnRequest&);
    void (*SpawnUpper_Id358)(const SpawnRequest&);
    void (*SpawnUpper_Id359)(const SpawnRequest&);
    void (*SpawnUpper_Id361)(const SpawnRequest&);
    void (*SpawnUpper_Cmd77)(const SpawnRequest&);
    void (*SpawnUpper_Id45)(const D3DXVECTOR3&, float, bool);
    // Only a vector is passed from here on for several entries, so a row has no scale to hand
    // over; a different size would need a change of signature in the table, the stub and the call
    // together.
    void (*SpawnFire_Id46)(const D3DXVECTOR3&);
    void (*SpawnFireStorm_Id47)(const D3DXVECTOR3&);
    void (*SpawnEffectModel_Id48)(const D3DXVECTOR3&);
    void (*SpawnGlaciation_Id49)(const D3DXVECTOR3&);
    void (*SpawnEffectModel_Id50)(const D3DXVECTOR3&);
    void (*SpawnThunderBall_Id51)(const D3DXVECTOR3&);
    // The integer and the two flags convert into each other silently. Passing 1.0f, true, 3, false
    // compiles and arrives as 1.0f, 1, true, false, so the count in the wrong place is lost
    // without an error.
    void (*SpawnThunderBall_Id52)(const D3DXVECTOR3&, float, int32_t, bool, bool);
    void (*SpawnThunderBall_Id53)(const D3DXVECTOR3&);
    void (*SpawnThunderBall_Id54)(const D3DXVECTOR3&, float, int32_t, bool, bool);
    void (*SpawnRotateHit_Id55)(const D3DXVECTOR3&, float);
    void (*SpawnCrush_Id416)(const D3DXVECTOR3&, float);
    void (*SpawnCrush_Id417)(const D3DXVECTOR3&, float);
    void (*SpawnCrush_Id56)(const D3DXVECTOR3&, float);
    void (*SpawnWindSonic_Id57)(const D3DXVECTOR3&, float);
    void (*SpawnWindSonic_Id58)(const D3DXVECTOR3&, float);
    void (*SpawnTornado)(const D3DXVECTOR3&);
    void (*SpawnSmokeBall)(const D3DXVECTOR3&);
    void (*SpawnFire_Id60)(const D3DXVECTOR3&, float);
    void (*SpawnSmoke_Id61)(const D3DXVECTOR3&);
    void (*SpawnHitThrust2_Id62)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id63)(double, const D3DXVECTOR3&, const D3DXVECTOR3&);
    void (*SpawnReppa)(double, const D3DXVECTOR3&, const D3DXVECTOR3&);
    // commands 101 to 170 (the two flyer launchers stand where a spawner would)
    void (*SpawnKnifeSkill_Id65)(const D3DXVECTOR3&);
    void (*SpawnKnifeSkill_Id66)(const D3DXVECTOR3&);
    void (*SpawnGodPower_Id67)(const D3DXVECTOR3&);
    void (*SpawnProjectile_Id68)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    // The three arrow entries from here end in a bool, but SpawnArrow_Id74 to SpawnArrow_Id76 end
    // in a float. Mixing them up compiles: 0.5f given here becomes true, and true given there
    // becomes 1.0f.
    void (*SpawnArrow_Id69)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float, bool);
    void (*SpawnArrow_Id70)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float, bool);
    void (*SpawnArrow_Id71)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float, bool);
    // Two vectors come first with no leading double, unlike the projectile and arrow entries. As
    // both have the same type, their order is the only thing that says which end is which.
    void (*SpawnDrain_Cmd108)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    // Two floats are followed by a double, on top of the double in front. The journal stores the
    // four numbers as doubles, so their place in the argument list, not their type, identifies
    // them there.
    void (*SpawnProjectile_Id73)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float, float, double);
    void (*SpawnArrow_Id74)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float, float);
    void (*SpawnArrow_Id75)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float, float);
    void (*SpawnArrow_Id76)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float, float);
    void (*SpawnExplosion_Id77)(const D3DXVECTOR3&, float);
    void (*SpawnFireball_Id78)(double, const D3DXVECTOR3&, const D3DXVECTOR3&);
    void (*SpawnFireball_Id79)(double, const D3DXVECTOR3&, const D3DXVECTOR3&);
    void (*SpawnBillboards_Id80)(const D3DXVECTOR3&, float);
    void (*SpawnDrain_Id81)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnDrain_Id82)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id83)(const D3DXVECTOR3&, float);
    void (*SpawnDrain_Id72)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnRotateHit_Id84)(const D3DXVECTOR3&, float);
    void (*SpawnUpper_Id85)(const D3DXVECTOR3&, float, bool);
    void (*SpawnUpper_Id86)(const D3DXVECTOR3&, float, bool);
    void (*SpawnConcentrate_Id87)(const D3DXVECTOR3&);
    void (*SpawnFireStorm_Id88)(const D3DXVECTOR3&);
    void (*SpawnCureBadStatus_Id89)(const D3DXVECTOR3&, float, float);
    void (*SpawnHitThrust3_Id90)(const D3DXVECTOR3&, float, float);
    void (*SpawnHealing_Id91)(const D3DXVECTOR3&, float, float);
    // This entry needs a second vector, which SpawnBatPoison_Id94 and the earlier entries of the
    // same name do not. The address of one of those cannot be put here by mistake, because the
    // pointer types differ and the compiler refuses it.
    void (*SpawnBatPoison_Id92)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id93)(const D3DXVECTOR3&, float);
    void (*SpawnBatPoison_Id94)(const D3DXVECTOR3&, float);
    void (*SpawnMorningShot)(const D3DXVECTOR3&);
    void (*SpawnFireBreath_Id223)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnFireBreath_Id224)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnFireBreath_Id225)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnFireBreath_Id226)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnCureBadStatus_Id373)(const D3DXVECTOR3&, float);
    void (*SpawnCureBadStatus_Id374)(const D3DXVECTOR3&, float);
    void (*SpawnCureBadStatus_Id375)(const D3DXVECTOR3&, float);
    void (*SpawnCureBadStatus_Id376)(const D3DXVECTOR3&, float);
    // The last argument is unsigned. In the journal's int64_t a value of 0xFFFFFFFF reads
    // 4294967295, not -1, so an expected value has to be written as unsigned too.
    void (*SpawnBillboards_Id184)(const D3DXVECTOR3&, float, uint32_t);
    // No vector is passed here: the arguments are two integers, a float and another integer. Code
    // that reads the journal must therefore not assume that the first argument of a call is a
    // position.
    void (*SpawnCutIn)(int32_t, int32_t, float, int32_t);
    void (*SpawnBillboards_Cmd145)(const D3DXVECTOR3&, float, int32_t);
    void (*SpawnEffectModel_Id441)(const D3DXVECTOR3&, float);
    void (*SpawnCurseRain)(const D3DXVECTOR3&, float, bool);
    void (*SpawnKillHit)(const SpawnRequest&);
    void (*SpawnFireSpear_Id446)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnConcentrate_Id451)(const D3DXVECTOR3&, float, float);
    void (*SpawnMorielGourai)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnMorielAttack)(const D3DXVECTOR3&, const D3DXVECTOR3&);
    void (*SpawnFireSpear_Id455)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnFireSpear_Id456)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    // The double stands third in both launchers, after the two vectors, whereas the projectile
    // entries put it first. The launchers also differ from each other at the end: an int32_t here
    // and a float for launch_corvo_flyer, so 0.5f would be cut to 0 here.
    void (*launch_skeleton_flyer)(const D3DXVECTOR3&, const D3DXVECTOR3&, double, float, int32_t);
    void (*launch_corvo_flyer)(const D3DXVECTOR3&, const D3DXVECTOR3&, double, float, float);
    void (*SpawnGalaxyBall)(const D3DXVECTOR3&, float);
    void (*SpawnThunderBall_Id419)(const D3DXVECTOR3&);
    void (*SpawnCrush_Id418)(const D3DXVECTOR3&, float);
    void (*SpawnThunderBall_Id420)(const D3DXVECTOR3&);
    void (*SpawnEffectModel_Id421)(const D3DXVECTOR3&);
    void (*SpawnBillboards_Id422)(const D3DXVECTOR3&, float);
    void (*SpawnRevival_Id423)(const D3DXVECTOR3&, float);
    void (*SpawnRevival_Id424)(const D3DXVECTOR3&, float);
    void (*SpawnRevival_Id425)(const D3DXVECTOR3&, float);
    void (*SpawnWorldEnd_Id426)(const D3DXVECTOR3&);
    void (*SpawnWorldEnd_Id427)(const D3DXVECTOR3&);
    void (*SpawnCureBadStatus_Id428)(const D3DXVECTOR3&, float);
    void (*SpawnUpper_Id430)(const D3DXVECTOR3&, float);
    void (*SpawnIceberg)(const D3DXVECTOR3&, float);
    void (*SpawnCatastrophe)(const D3DXVECTOR3&, float);
    // commands 171 to 244 (the stampede launcher stands where a spawner would)
    void (*SpawnTempest)(const D3DXVECTOR3&, float);
    void (*SpawnFire_Id435)(const D3DXVECTOR3&, float);
    void (*SpawnByako_Id436)(const D3DXVECTOR3&, float, bool);
    void (*SpawnEffectModel_Id327)(const SpawnRequest&);
    void (*SpawnRotateHit_Id437)(const D3DXVECTOR3&, float);
    void (*SpawnSkillHit10_Id440)(const D3DXVECTOR3&, float);
    void (*SpawnKnifeSkill_Id442)(const D3DXVECTOR3&, float);
    // The spear entries do not share one shape: this one takes two vectors and no float,
    // SpawnFireSpear_Id445 one vector and a float, and SpawnFireSpear_Id447 two vectors and a
    // float. Check the signature before pointing a row at another of them.
    void (*SpawnFireSpear_Id443)(const D3DXVECTOR3&, const D3DXVECTOR3&);
    void (*SpawnBillboards_Id444)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id448)(const D3DXVECTOR3&, float, bool);
    void (*SpawnConcentrate_Id449)(const D3DXVECTOR3&, float, bool);
    void (*SpawnBillboards_Id450)(const D3DXVECTOR3&, float, bool);
    void (*SpawnSmoke_Id187)(const D3DXVECTOR3&, float);
    void (*SpawnSkillHit10_Id188)(const D3DXVECTOR3&, float);
    void (*SpawnRotateAttack_Id189)(const D3DXVECTOR3&, float);
    void (*SpawnSkillHit1)(const D3DXVECTOR3&, float);
    void (*SpawnShearHit_Id193)(const D3DXVECTOR3&, float);
    void (*SpawnExplode_Id194)(const D3DXVECTOR3&, float);
    void (*SpawnHitThrust3_Id196)(const D3DXVECTOR3&, float, float);
    void (*SpawnIceNeedle2)(const D3DXVECTOR3&, float, float);
    void (*SpawnHitThrust3_Id198)(const D3DXVECTOR3&, float, float);
    void (*SpawnSwordSkill_Id201)(const D3DXVECTOR3&, float, float);
    void (*SpawnSwordSkill_Id202)(const D3DXVECTOR3&, float, float);
    void (*SpawnNerithSkill7_Id203)(const D3DXVECTOR3&, float);
    void (*SpawnEffectModel_Id206)(const D3DXVECTOR3&, float, float, float);
    void (*SpawnEffectModel_Id207)(const D3DXVECTOR3&, float, float, float);
    void (*SpawnEffectModel_Id208)(const D3DXVECTOR3&, float, float, float);
    void (*SpawnKnifeSkill_Id210)(const D3DXVECTOR3&, float);
    // Three floats are needed here, against one for SpawnKnifeSkill_Id210 directly above, so a row
    // cannot switch between the two by changing the name alone.
    void (*SpawnKnifeSkill_Id211)(const D3DXVECTOR3&, float, float, float);
    void (*SpawnRotateBlow_Id212)(const D3DXVECTOR3&, float);
    void (*SpawnFireSpear_Id445)(const D3DXVECTOR3&, float);
    void (*SpawnFireSpear_Id447)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnMorielHold)(const D3DXVECTOR3&, const D3DXVECTOR3&, float);
    void (*SpawnMorielSexy)(const D3DXVECTOR3&, float, bool);
    void (*SpawnBillboards_Id460)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id461)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id462)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id168)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id169)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id170)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id171)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id172)(const D3DXVECTOR3&, float);
    // The entries from here to SpawnBillboards_Id178 have identical types. Two addresses exchanged
    // between them in a table compile cleanly, so the type check gives no protection and the names
    // have to be matched by eye.
    void (*SpawnBillboards_Id173)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id174)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id175)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id176)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id177)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id178)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id179)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id180)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id181)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id182)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id183)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id458)(const D3DXVECTOR3&, float, float);
    void (*SpawnBillboards_Id459)(const D3DXVECTOR3&, float, float);
    void (*SpawnRotateHit_Id463)(const D3DXVECTOR3&, float);
    void (*SpawnRotateHit_Id464)(const D3DXVECTOR3&, float);
    void (*SpawnSmoke_Id465)(const D3DXVECTOR3&, float);
    void (*SpawnDarkMagic_Id466)(const D3DXVECTOR3&, float);
    void (*SpawnUpper_Id467)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id468)(const D3DXVECTOR3&, float, int32_t);
    // The trailing int32_t is what sets this entry apart from SpawnFireBreath_Id223 to
    // SpawnFireBreath_Id226, which stop after the float. It also sits next to that float, so
    // swapping the two compiles and truncates the real number.
    void (*SpawnFireBreath_Id469)(double, const D3DXVECTOR3&, const D3DXVECTOR3&, float, int32_t);
    void (*SpawnNerithSkill7_Id470)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id471)(const D3DXVECTOR3&, float);
    void (*SpawnShearHit_Id472)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id474)(const D3DXVECTOR3&, float);
    void (*SpawnExplode_Id393)(const D3DXVECTOR3&, float);
    // A single vector is followed by the double and then the float, so this launcher matches
    // neither flyer launcher, both of which take two vectors.
    void (*launch_overruns)(const D3DXVECTOR3&, double, float);
    void (*SpawnEffectModel_Id475)(const D3DXVECTOR3&, float);
    void (*SpawnBillboards_Id438)(const D3DXVECTOR3&, float);
    void (*SpawnRotateHit_Id439)(const D3DXVECTOR3&, float);
    // singly effects that no command calls
    void (*SpawnCombo_Id338)(const SpawnRequest&);
    void (*SpawnAria)(const SpawnRequest&);
    void (*SpawnConcentrate_Id414)(const D3DXVECTOR3&, int32_t);
    void (*SpawnConcentrate_Id415)(const D3DXVECTOR3&, int32_t);
    void (*SpawnDowner_Id365)(const D3DXVECTOR3&, float);
    void (*SpawnPopupMiss)(const D3DXVECTOR3&);
    void (*SpawnPopupLevelUp)(const D3DXVECTOR3&);
    // The five number popups share this shape, and the journal tells them apart only by name. The
    // integer and the flag convert silently, so exchanging them turns a 120 into true and the flag
    // into 0 or 1.
    void (*SpawnPopupNumber0)(const D3DXVECTOR3&, int32_t, bool);
    void (*SpawnPopupNumber1)(const D3DXVECTOR3&, int32_t, bool);
    void (*SpawnPopupNumber2)(const D3DXVECTOR3&, int32_t, bool);
    void (*SpawnPopupNumber3)(const D3DXVECTOR3&, int32_t, bool);
    void (*SpawnPopupNumber4)(const D3DXVECTOR3&, int32_t, bool);
    // attendants
    void (*SpawnBallBurst)(const D3DXVECTOR3&, float);
    void (*SpawnBallStreak)(const D3DXVECTOR3&, float);
    // The parameter names here only document the order, as they are not part of the pointer type.
    // A colour such as 0xFF00FF00 is journaled as the positive number 4278190080.
    void (*SpawnElementSmoke)(const D3DXVECTOR3&, float, uint32_t colour, double life);
    // The kind is unsigned, so a -1 passed for it arrives as 4294967295 and would pass an
    // upper-bound-free test for being non-negative.
    void (*SpawnElementBalls)(const D3DXVECTOR3&, float, float, uint32_t kind);
};

// The table the commands call (the built spawners, stubs for the rest).
const command_spawners_t& command_spawners();
// Every entry a recording stub, whatever is built (tests check each row
// against it).
const command_spawners_t& recording_command_spawners();
// Replaces the table the commands call; null puts the built one back.
void install_command_spawners(const command_spawners_t* table);

// One call of a stub: the spawner's name and its arguments in order (reals
// as doubles, integers and flags as integers, a drift pointer as whether it
// was given, a spawn request as its fields in declaration order).
struct spawner_call_t {
    // An owned string rather than the const char* that Called receives, so a record stays readable
    // whatever happens to the caller's buffer.
    std::string name;
    // The values carry their type as well: an int64_t 3 and a double 3.0 are different
    // alternatives of the variant and never compare equal. An expected list must therefore use
    // int64_t for flags and integers and double for reals.
    std::vector<EffectValue> arguments;
};
// The switch takes no table, so it covers the stubs of the other battle tables that record through
// Called as well. Code that turns it on for one check should turn it off afterwards, or later stub
// calls keep adding to the journal.
void set_spawner_recording(bool on);
// A stub spawner was called: the seam line, and the call while recording.
// The other spawner tables of the battle record through these too.
void Called(const char* name, std::initializer_list<EffectValue> arguments);
// A request passed as such selects this overload, while a braced list of values selects the other.
// Because the fields are written in declaration order, reordering or adding a field in
// SpawnRequest shifts the positions that journal checks rely on.
void Called(const char* name, const SpawnRequest& request);
// The result is a reference, not a copy. Later recording can move the vector's elements and
// clearing removes them, so copy a call before doing either if it is still needed.
const std::vector<spawner_call_t>& recorded_spawner_calls();
// Other tables record into the same journal, so this drops their calls too. Call it before a run
// whose calls are to be counted from zero.
void clear_spawner_calls();

}  // namespace ronsel::battle::effect
