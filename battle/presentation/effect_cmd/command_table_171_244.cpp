/*
 * Supplies the handlers for command ids 171 to 244, as template instances listed in a table and,
 * for 180, 206, 235 and 241, as functions of its own. A handler takes its parameters from the
 * context once, then works through the marks, where scale, direction and position are resolved for
 * the mark at hand. Command 180 also changes the global effect sound volume around its loop, so
 * its steps depend on their order. The finished table is constant and is read by position, which
 * the compile-time check protects.
 */
#include "battle/presentation/effect_cmd/command_table_171_244.h"

#include <array>
#include <cmath>
#include <utility>

#include "battle/presentation/effect_cmd/command_rows.h"
#include "battle/presentation/effect_cmd/command_spawners.h"
#include "effect/effect_sound.h"

namespace ronsel::battle::effect {

namespace {

using S = command_spawners_t;
using V = win::D3DXVECTOR3;
using namespace rows;

// A quarter of pi, 45 degrees in radians. Rows 225 to 228 pass it as a template argument, so it
// has to stay a compile-time constant.
constexpr float kQuarterPi = 0.785398f;

// 180: (P, s, "value" is not 0) with the sound switch: every mark spawns at
// effect sound volume 100 when "sound" is true, 0 when false; the volume
// found is put back after, even when there is no mark.
void command_180(command_context_t& c) {
    const scale_param scale = param_float(c, 1.0f, "scale");
    const bool flag = c.read_value(0) != 0;
    const bool sound = c.read_sound();
    // The old volume must be fetched before the next line overwrites it. With a volume of 60 and
    // no "sound" key, read_sound gives true, so the marks spawn at 100 and the volume then returns
    // to 60.
    const int32_t saved = GetEffectSoundVolume();
    SetEffectSoundVolume(sound ? 100 : 0);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        command_spawners().SpawnBillboards_Id448(locate(c, m), s, flag);
    });
    // This stays outside the lambda: restoring inside it would leave the marks after the first at
    // the old volume and not at the switched one.
    SetEffectSoundVolume(saved);
}

// 206: the sword skill moved 1.5 x (2 - s) along the mark's horizontal
// direction: 1.5 ahead at scale 1, on the mark at scale 2, behind above 2.
void command_206(command_context_t& c) {
    const scale_param scale = param_float(c, 1.0f, "scale");
    // With no "dir" key this is mode 0 with nothing added, so a mark with a unit gets the
    // direction from the source's low corner to its own.
    const dir_param dir = param_dir(c, 0.0f);
    on_marks(c, [&](mark_t& m) {
        const V p = locate(c, m);
        const float s = mark_scale(scale, m);
        const float d = mark_dir(dir, m);
        // The resolved scale of the mark goes in here, so marks with different scales are shifted
        // by different amounts: scale 0.5 gives 2.25 and scale 3 gives -1.5.
        const float k = 1.5f * (2.0f - s);
        // Directions are measured from the z axis towards x, as mark_dir does with atan2(x, z), so
        // the sine belongs to x and the cosine to z. At scale 1 a direction of 0 adds 1.5 to z,
        // and a quarter turn adds 1.5 to x. The height from locate is kept.
        const V q(p.x + k * std::sin(d), p.y, p.z + k * std::cos(d));
        command_spawners().SpawnSwordSkill_Id201(q, s, d);
    });
}

// 235: (time, S, P, s, "color")
void command_235(command_context_t& c) {
    const scale_param scale = param_float(c, 1.0f, "scale");
    const V from = source_point(c);
    // A missing time counts as 0. This spawner takes the time as its first argument, while the
    // flyers of commands 154 and 155 take it after the two points.
    const double time = c.read_time(0.0);
    const int32_t colour = c.read_color(0);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        command_spawners().SpawnFireBreath_Id469(time, from, locate(c, m), s, colour);
    });
}

// 241: a stampede at each mark for "time" seconds at the per-mark scale.
void command_241(command_context_t& c) {
    // This command does not read "from": the stampede gets the located mark, the time and the
    // scale, but no starting point at the source.
    const scale_param scale = param_float(c, 1.0f, "scale");
    const double time = c.read_time(0.0);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        command_spawners().launch_overruns(locate(c, m), time, s);
    });
}

// Index 0 holds id 171 and index 73 holds id 244. A new id at the end needs a larger array and a
// wider range test in the lookup, and also one more handler slot and wider bounds in
// effect_commands.cpp. Ids 195 and 196 share one handler.
constexpr std::array<std::pair<int32_t, command_handler>, 74> kRows171 = {{
    {171, &scaled<&S::SpawnTempest, 1.0f>},
    {172, &scaled<&S::SpawnFire_Id435, 1.0f>},
    {173, &valued<&S::SpawnByako_Id436, 1.0f>},
    {174, &requested<&S::SpawnEffectModel_Id327, 1.0f>},
    {175, &scaled<&S::SpawnRotateHit_Id437, 1.0f>},
    {176, &scaled<&S::SpawnSkillHit10_Id440, 1.0f>},
    {177, &scaled<&S::SpawnKnifeSkill_Id442, 1.0f>},
    {178, &from_source_unscaled<&S::SpawnFireSpear_Id443>},
    {179, &scaled<&S::SpawnBillboards_Id444, 1.0f>},
    {180, &command_180},
    {181, &valued<&S::SpawnConcentrate_Id449, 1.0f>},
    {182, &valued<&S::SpawnBillboards_Id450, 1.0f>},
    {183, &scaled<&S::SpawnSmoke_Id187, 1.0f>},
    {184, &scaled<&S::SpawnSkillHit10_Id188, 1.0f>},
    {185, &scaled<&S::SpawnRotateAttack_Id189, 1.0f>},
    {186, &scaled<&S::SpawnSkillHit1, 1.0f>},
    {187, &scaled<&S::SpawnShearHit_Id193, 1.0f>},
    {188, &scaled<&S::SpawnExplode_Id194, 1.0f>},
    {189, &scaled_dir<&S::SpawnHitThrust3_Id196, 1.0f>},
    {190, &scaled_dir<&S::SpawnIceNeedle2, 1.0f>},
    {191, &scaled_dir<&S::SpawnHitThrust3_Id198, 1.0f>},
    {192, &scaled_dir<&S::SpawnSwordSkill_Id201, 1.0f>},
    {193, &scaled_dir<&S::SpawnSwordSkill_Id202, 1.0f>},
    {194, &scaled<&S::SpawnNerithSkill7_Id203, 1.0f>},
    {195, &scaled_degrees_dir<&S::SpawnEffectModel_Id206, 1.0f>},
    {196, &scaled_degrees_dir<&S::SpawnEffectModel_Id206, 1.0f>},
    {197, &scaled_degrees_dir<&S::SpawnEffectModel_Id207, 1.0f>},
    {198, &scaled_degrees_dir<&S::SpawnEffectModel_Id208, 1.0f>},
    {199, &scaled<&S::SpawnKnifeSkill_Id210, 1.0f>},
    {200, &scaled_degrees_dir<&S::SpawnKnifeSkill_Id211, 1.0f>},
    {201, &scaled<&S::SpawnRotateBlow_Id212, 1.0f>},
    {202, &scaled<&S::SpawnFireSpear_Id445, 1.0f>},
    {203, &from_source<&S::SpawnFireSpear_Id447, 1.0f>},
    {204, &from_source<&S::SpawnMorielHold, 1.0f>},
    {205, &valued<&S::SpawnMorielSexy, 1.0f>},
    {206, &command_206},
    {207, &scaled<&S::SpawnBillboards_Id460, 1.0f>},
    {208, &scaled<&S::SpawnBillboards_Id461, 1.0f>},
    {209, &scaled<&S::SpawnBillboards_Id462, 1.0f>},
    {210, &scaled<&S::SpawnBillboards_Id11, 1.0f>},
    {211, &scaled<&S::SpawnBillboards_Id168, 1.0f>},
    {212, &scaled<&S::SpawnBillboards_Id169, 1.0f>},
    {213, &scaled<&S::SpawnBillboards_Id170, 1.0f>},
    {214, &scaled<&S::SpawnBillboards_Id171, 1.0f>},
    {215, &scaled<&S::SpawnBillboards_Id172, 1.0f>},
    {216, &scaled_angle<&S::SpawnBillboards_Id173, 1.0f>},
    {217, &scaled_angle<&S::SpawnBillboards_Id174, 1.0f>},
    {218, &scaled_angle<&S::SpawnBillboards_Id175, 1.0f>},
    {219, &scaled_angle<&S::SpawnBillboards_Id176, 1.0f>},
    {220, &scaled_angle<&S::SpawnBillboards_Id177, 1.0f>},
    {221, &scaled_angle<&S::SpawnBillboards_Id178, 1.0f>},
    {222, &scaled<&S::SpawnBillboards_Id179, 1.0f>},
    {223, &scaled<&S::SpawnBillboards_Id180, 1.0f>},
    {224, &scaled<&S::SpawnBillboards_Id181, 1.0f>},
    {225, &scaled_angle_or<&S::SpawnBillboards_Id182, 1.0f, kQuarterPi>},
    {226, &scaled_angle_or<&S::SpawnBillboards_Id183, 1.0f, kQuarterPi>},
    {227, &scaled_angle_or<&S::SpawnBillboards_Id458, 1.0f, kQuarterPi>},
    {228, &scaled_angle_or<&S::SpawnBillboards_Id459, 1.0f, kQuarterPi>},
    {229, &scaled<&S::SpawnRotateHit_Id463, 1.0f>},
    {230, &scaled<&S::SpawnRotateHit_Id464, 1.0f>},
    {231, &scaled<&S::SpawnSmoke_Id465, 1.0f>},
    {232, &scaled<&S::SpawnDarkMagic_Id466, 1.0f>},
    {233, &scaled<&S::SpawnUpper_Id467, 1.0f>},
    {234, &scaled_coloured<&S::SpawnBillboards_Id468, 1.0f>},
    {235, &command_235},
    {236, &scaled<&S::SpawnNerithSkill7_Id470, 1.0f>},
    {237, &scaled<&S::SpawnBillboards_Id471, 1.0f>},
    {238, &scaled<&S::SpawnShearHit_Id472, 1.0f>},
    {239, &scaled<&S::SpawnBillboards_Id474, 1.0f>},
    {240, &scaled<&S::SpawnExplode_Id393, 1.0f>},
    {241, &command_241},
    {242, &scaled<&S::SpawnEffectModel_Id475, 1.0f>},
    {243, &scaled<&S::SpawnBillboards_Id438, 1.0f>},
    {244, &scaled<&S::SpawnRotateHit_Id439, 1.0f>},
}};

// Swapping two rows would still compile as an array but would give both ids the wrong handler, so
// the stored ids are compared with the positions: index 9, for example, has to hold 180.
constexpr bool rows_171_in_order() {
    for (size_t i = 0; i < kRows171.size(); ++i)
        if (kRows171[i].first != int32_t(i + 171)) return false;
    return true;
}
// Evaluating the check here costs nothing at run time and makes a misplaced or missing row a build
// error.
static_assert(rows_171_in_order(), "the rows are listed by command id");

}  // namespace

command_handler command_171_to_244(int32_t id) {
    // Ids outside the range get null before any index is formed. The handler slots are filled from
    // three tables in turn, and this one is asked last.
    if (id < 171 || id > 244) return nullptr;
    return kRows171[size_t(id - 171)].second;
}

}  // namespace ronsel::battle::effect
