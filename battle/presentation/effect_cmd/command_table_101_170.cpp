/*
 * Maps command ids 101 to 170 to handler functions; some rows name templates from command_rows.h
 * and the others name functions written out here. The written-out handlers read their parameters
 * from the context first. Then on_marks runs a lambda that, except in 144, resolves scale and
 * position for the mark at hand before it calls the spawner or launches a flyer. The lookup goes
 * by row position and not by the id stored in the row, so the order of the rows matters and is
 * checked at compile time. The chance deck of command 153 is the one piece of state here that
 * outlives a command.
 */
#include "battle/presentation/effect_cmd/command_table_101_170.h"

#include <array>
#include <utility>

#include "battle/presentation/effect_cmd/command_rows.h"
#include "battle/presentation/effect_cmd/command_spawners.h"

namespace ronsel::battle::effect {

namespace {

using S = command_spawners_t;
using V = win::D3DXVECTOR3;
using namespace rows;

// 143: (P, s, "colorex")
void command_143(command_context_t& c) {
    // Reading the scale before the loop settles it when it is a plain number or comes from the
    // source's body. Modes that need the mark stay open until mark_scale, which is why that call
    // sits inside the lambda.
    const scale_param scale = param_float(c, 1.0f, "scale");
    // A missing or unconvertible "colorex" gives 0xFFFFFFFF. Command 145 reads a different key,
    // the signed "color", and falls back to 0, so the two readers are not interchangeable.
    const uint32_t colour = c.read_colorex(0xFFFFFFFFu);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        command_spawners().SpawnBillboards_Id184(locate(c, m), s, colour);
    });
}

// 144: the same cut-in for every mark: picture "value", letter 0, scale 1,
// not mirrored.
void command_144(command_context_t& c) {
    const int32_t picture = c.read_value(0);
    // The mark itself is not looked at, so the marks decide just how often the call is made: three
    // marks give three identical requests.
    on_marks(c, [&](mark_t&) { command_spawners().SpawnCutIn(picture, 0, 1.0f, 0); });
}

// 145: (P, s, "color")
void command_145(command_context_t& c) {
    const scale_param scale = param_float(c, 1.0f, "scale");
    const int32_t colour = c.read_color(0);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        command_spawners().SpawnBillboards_Cmd145(locate(c, m), s, colour);
    });
}

// 148: a spawn request with P and s, every other field zero.
void command_148(command_context_t& c) {
    const scale_param scale = param_float(c, 1.0f, "scale");
    on_marks(c, [&](mark_t& m) {
        // The request is built anew inside the lambda, so nothing set for one mark can carry over
        // to the next.
        SpawnRequest r;
        r.scale = mark_scale(scale, m);
        r.position = locate(c, m);
        command_spawners().SpawnKillHit(r);
    });
}

// 153: one card of the deck per mark picks the fire spear.
void command_153(command_context_t& c) {
    const scale_param scale = param_float(c, 1.0f, "scale");
    // S depends on the source and "from", not on the mark, so one reading serves the whole loop
    // and the spears share a starting point.
    const V from = source_point(c);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        const V p = locate(c, m);
        // The draw sits inside the lambda, so a command with three marks takes three cards and may
        // mix both spears. Drawing before the loop would give one spear to the whole command and
        // use up the deck more slowly.
        if (command_153_deck().draw())
            command_spawners().SpawnFireSpear_Id455(from, p, s);
        else
            command_spawners().SpawnFireSpear_Id456(from, p, s);
    });
}

// 154: a skeleton flyer from S to each mark, carrying the integer "value".
void command_154(command_context_t& c) {
    const scale_param scale = param_float(c, 1.0f, "scale");
    const V from = source_point(c);
    const double time = c.read_time(0.0);
    // The key "value" is read as an integer here and as a real number in command 155, where a
    // missing one counts as 1 and not as 0.
    const int32_t value = c.read_value(0);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        command_spawners().launch_skeleton_flyer(from, locate(c, m), time, s, value);
    });
}

// 155: a corvo flyer from S to each mark, carrying the real "value".
void command_155(command_context_t& c) {
    const scale_param scale = param_float(c, 1.0f, "scale");
    const V from = source_point(c);
    const double time = c.read_time(0.0);
    const float value = c.read_value_float(1.0f);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        command_spawners().launch_corvo_flyer(from, locate(c, m), time, s, value);
    });
}

// The row for an id sits at index id - 101, so 153 is at index 52. The stored id takes no part in
// the lookup and serves the order check below. Two ids may share a handler, as 139 and 141 do, so
// the number in a spawner's name does not identify the command.
constexpr std::array<std::pair<int32_t, command_handler>, 70> kRows101 = {{
    {101, &at<&S::SpawnKnifeSkill_Id65>},
    {102, &at<&S::SpawnKnifeSkill_Id66>},
    {103, &at<&S::SpawnGodPower_Id67>},
    {104, &sized_flight<&S::SpawnProjectile_Id68, 1.5f>},
    {105, &arrow<&S::SpawnArrow_Id69>},
    {106, &arrow<&S::SpawnArrow_Id70>},
    {107, &arrow<&S::SpawnArrow_Id71>},
    {108, &from_source<&S::SpawnDrain_Cmd108, 2.0f>},
    {109, &arc_undelayed<&S::SpawnProjectile_Id73, 30.0f>},
    {110, &arc<&S::SpawnArrow_Id74, 0.0f>},
    {111, &arc<&S::SpawnArrow_Id75, 0.0f>},
    {112, &arc<&S::SpawnArrow_Id76, 0.0f>},
    {113, &scaled<&S::SpawnExplosion_Id77, 10.0f>},
    {114, &travelling<&S::SpawnFireball_Id78>},
    {115, &travelling<&S::SpawnFireball_Id79>},
    {116, &scaled<&S::SpawnBillboards_Id80, 1.0f>},
    {117, &toward_source<&S::SpawnDrain_Id81, 1.0f>},
    {118, &toward_source<&S::SpawnDrain_Id82, 1.0f>},
    {119, &scaled<&S::SpawnBillboards_Id83, 8.0f>},
    {120, &from_source<&S::SpawnDrain_Id72, 2.0f>},
    {121, &scaled<&S::SpawnRotateHit_Id84, 8.0f>},
    {122, &scaled_sound<&S::SpawnUpper_Id85, 3.0f>},
    {123, &scaled_sound<&S::SpawnUpper_Id86, 3.0f>},
    {124, &at<&S::SpawnConcentrate_Id87>},
    {125, &at<&S::SpawnFireStorm_Id88>},
    {126, &scaled_height<&S::SpawnCureBadStatus_Id89, 3.0f, 6.0f>},
    {127, &dir_scaled<&S::SpawnHitThrust3_Id90, 9.0f>},
    {128, &scaled_height<&S::SpawnHealing_Id91, 3.0f, 6.0f>},
    {129, &toward_source<&S::SpawnBatPoison_Id92, 1.0f>},
    {130, &scaled<&S::SpawnBillboards_Id93, 6.0f>},
    {131, &scaled<&S::SpawnBatPoison_Id94, 3.0f>},
    {132, &at<&S::SpawnMorningShot>},
    {133, &scaled_flight<&S::SpawnFireBreath_Id223, 5.0f>},
    {134, &scaled_flight<&S::SpawnFireBreath_Id224, 5.0f>},
    {135, &scaled_flight<&S::SpawnFireBreath_Id225, 5.0f>},
    {136, &scaled_flight<&S::SpawnFireBreath_Id226, 5.0f>},
    {137, &scaled<&S::SpawnCureBadStatus_Id373, 1.0f>},
    {138, &scaled<&S::SpawnCureBadStatus_Id374, 1.0f>},
    {139, &scaled<&S::SpawnCureBadStatus_Id375, 1.0f>},
    {140, &scaled<&S::SpawnCureBadStatus_Id376, 1.0f>},
    {141, &scaled<&S::SpawnCureBadStatus_Id375, 1.0f>},
    {142, &scaled<&S::SpawnCureBadStatus_Id27, 1.0f>},
    {143, &command_143},
    {144, &command_144},
    {145, &command_145},
    {146, &scaled<&S::SpawnEffectModel_Id441, 1.0f>},
    {147, &valued<&S::SpawnCurseRain, 1.0f>},
    {148, &command_148},
    {149, &from_source<&S::SpawnFireSpear_Id446, 1.0f>},
    {150, &height_scaled<&S::SpawnConcentrate_Id451, 1.0f, 6.0f>},
    {151, &from_source<&S::SpawnMorielGourai, 1.0f>},
    {152, &from_source_unscaled<&S::SpawnMorielAttack>},
    {153, &command_153},
    {154, &command_154},
    {155, &command_155},
    {156, &scaled<&S::SpawnGalaxyBall, 1.0f>},
    {157, &at<&S::SpawnThunderBall_Id419>},
    {158, &scaled<&S::SpawnCrush_Id418, 1.0f>},
    {159, &at<&S::SpawnThunderBall_Id420>},
    {160, &at<&S::SpawnEffectModel_Id421>},
    {161, &scaled<&S::SpawnBillboards_Id422, 1.0f>},
    {162, &scaled<&S::SpawnRevival_Id423, 1.0f>},
    {163, &scaled<&S::SpawnRevival_Id424, 1.0f>},
    {164, &scaled<&S::SpawnRevival_Id425, 1.0f>},
    {165, &at<&S::SpawnWorldEnd_Id426>},
    {166, &at<&S::SpawnWorldEnd_Id427>},
    {167, &scaled<&S::SpawnCureBadStatus_Id428, 1.0f>},
    {168, &scaled<&S::SpawnUpper_Id430, 1.0f>},
    {169, &scaled<&S::SpawnIceberg, 1.0f>},
    {170, &scaled<&S::SpawnCatastrophe, 1.0f>},
}};

// Compares the stored id of each row with the one its index stands for. If fewer than 70 rows were
// listed, the array would be filled up with zero ids and null handlers, and this check would stop
// the build.
constexpr bool rows_101_in_order() {
    for (size_t i = 0; i < kRows101.size(); ++i)
        if (kRows101[i].first != int32_t(i + 101)) return false;
    return true;
}
static_assert(rows_101_in_order(), "the rows are listed by command id");

}  // namespace

chance_deck_t& command_153_deck() {
    // A local static is built at the first call, and the reference makes callers draw from the
    // same cards. Resetting the effect table does not touch this deck.
    static chance_deck_t deck(0.5);
    return deck;
}

command_handler command_101_to_170(int32_t id) {
    // The range test has to come before the subtraction is turned into an index: id 100 would give
    // -1, which becomes a huge size_t. The null result also tells the code that fills the handler
    // slots to try the next table.
    if (id < 101 || id > 170) return nullptr;
    return kRows101[size_t(id - 101)].second;
}

}  // namespace ronsel::battle::effect
