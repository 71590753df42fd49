/*
 * Answers command ids 1 to 100 with handlers taken from a constant table. No handler body is
 * written here: a row joins a template from command_rows.h with a spawner member of
 * command_spawners_t and, where the template takes them, with numbers. When a command runs, the
 * chosen instance receives the command context, which carries the parameters, the source and the
 * unit markers. effect_commands.cpp asks this table first when it fills its handler slots. Nothing
 * here changes at run time, so lookups need no set-up.
 */
#include "battle/presentation/effect_cmd/command_table_1_100.h"

#include <array>
#include <utility>

#include "battle/presentation/effect_cmd/command_rows.h"
#include "battle/presentation/effect_cmd/command_spawners.h"

namespace ronsel::battle::effect {

namespace {

using S = command_spawners_t;
using namespace rows;

// Spawner and numbers are template arguments, so they are fixed at compile time and a row needs
// just a plain function address, with no data beside it. The same spawner with another number
// makes another handler. Row 11 is the same instance as row 210 of the table for 171 to 244. To
// change what an id does, edit its row in place; inserting or removing one shifts the ids after
// it.
constexpr std::array<std::pair<int32_t, command_handler>, 100> kRows = {{
    {1, &scaled<&S::SpawnDowner_Id364, 3.0f>},
    {2, &scaled<&S::SpawnExplode_Id1, 1.0f>},
    {3, &scaled_still<&S::SpawnBillboards_Id2, 1.0f>},
    {4, &scaled_still<&S::SpawnSmoke_Id3, 1.0f>},
    {5, &scaled_coloured<&S::SpawnCombo_Id5, 1.0f>},
    {6, &coloured<&S::SpawnConcentrate_Id6>},
    {7, &scaled_sound<&S::SpawnCombo_Id7, 1.0f>},
    {8, &scaled_sound<&S::SpawnCombo_Id8, 1.0f>},
    {9, &scaled<&S::SpawnMagicSquare, 1.0f>},
    {10, &scaled<&S::SpawnCombo_Id10, 1.0f>},
    {11, &scaled<&S::SpawnBillboards_Id11, 1.0f>},
    {12, &scaled<&S::SpawnBillboards_Id12, 1.0f>},
    {13, &scaled_angle<&S::SpawnBillboards_Id13, 1.0f>},
    {14, &scaled_angle<&S::SpawnBillboards_Id14, 1.0f>},
    {15, &scaled_angle<&S::SpawnBillboards_Id15, 1.0f>},
    {16, &scaled_angle<&S::SpawnBillboards_Id16, 1.0f>},
    {17, &scaled<&S::SpawnBillboards_Id17, 1.0f>},
    {18, &scaled<&S::SpawnBillboards_Id18, 1.0f>},
    {19, &scaled<&S::SpawnSmoke_Id229, 1.0f>},
    {20, &scaled<&S::SpawnSkillHit10_Id230, 1.0f>},
    {21, &scaled<&S::SpawnSkillHit10_Id231, 1.0f>},
    {22, &scaled<&S::SpawnRotateAttack_Id248, 1.0f>},
    {23, &scaled<&S::SpawnThunderBeam, 1.0f>},
    {24, &scaled_dir<&S::SpawnHitThrust3_Id256, 1.0f>},
    {25, &scaled_dir<&S::SpawnHitThrust3_Cmd25, 1.0f>},
    {26, &scaled_dir<&S::SpawnLightningVolt_Id240, 1.0f>},
    {27, &scaled_undelayed<&S::SpawnNerithSkill7_Id351, 1.0f>},
    {28, &scaled<&S::SpawnSwordSkill05_Id260, 1.0f>},
    {29, &scaled<&S::SpawnSwordSkill05_Id262, 1.0f>},
    {30, &scaled_degrees_dir<&S::SpawnEffectModel_Id315, 1.0f>},
    {31, &scaled_degrees_dir<&S::SpawnEffectModel_Id316, 1.0f>},
    {32, &scaled_degrees_dir<&S::SpawnEffectModel_Id317, 1.0f>},
    {33, &scaled_degrees_dir<&S::SpawnEffectModel_Id328, 1.0f>},
    {34, &scaled_degrees_dir<&S::SpawnEffectModel_Id329, 1.0f>},
    {35, &scaled_degrees_dir<&S::SpawnEffectModel_Id330, 1.0f>},
    {36, &scaled<&S::SpawnSmoke_Id190, 1.0f>},
    {37, &scaled<&S::SpawnSkillHit10_Id191, 1.0f>},
    {38, &scaled<&S::SpawnSwordSkill04, 1.0f>},
    {39, &scaled<&S::SpawnSwordSkill05_Id205, 1.0f>},
    {40, &scaled<&S::SpawnRotateAttack_Id209, 1.0f>},
    {41, &scaled_dir<&S::SpawnKnifeSkill04, 1.0f>},
    {42, &scaled<&S::SpawnKnifeSkill_Id214, 1.0f>},
    {43, &scaled<&S::SpawnRotateBlow_Id195, 1.0f>},
    {44, &scaled_dir<&S::SpawnHitThrust2_Id199, 1.0f>},
    {45, &scaled_dir<&S::SpawnGodPower_Id200, 1.0f>},
    {46, &arc<&S::SpawnProjectile_Id19, 0.0f>},
    {47, &scaled_height<&S::SpawnHealing_Id20, 3.0f, 6.0f>},
    {48, &scaled_height<&S::SpawnHealing_Id21, 3.0f, 6.0f>},
    {49, &scaled_height<&S::SpawnHealing_Id22, 3.0f, 6.0f>},
    {50, &scaled_height<&S::SpawnAreaHealing_Id23, 12.0f, 9.0f>},
    {51, &scaled_height<&S::SpawnHealing_Id24, 3.0f, 6.0f>},
    {52, &scaled_one<&S::SpawnRevival_Id25, 3.0f>},
    {53, &scaled<&S::SpawnBillboards_Id26, 3.0f>},
    {54, &scaled<&S::SpawnCureBadStatus_Id27, 3.0f>},
    {55, &scaled<&S::SpawnCureBadStatus_Id28, 12.0f>},
    {56, &scaled<&S::SpawnBatPoison_Id29, 3.0f>},
    {57, &scaled<&S::SpawnBatPoison_Id30, 3.0f>},
    {58, &scaled<&S::SpawnSmoke_Id31, 6.0f>},
    {59, &scaled<&S::SpawnSmoke_Id32, 3.0f>},
    {60, &scaled<&S::SpawnSmoke_Id33, 6.0f>},
    {61, &scaled<&S::SpawnBatPoison_Id34, 3.0f>},
    {62, &scaled<&S::SpawnBillboards_Id35, 3.0f>},
    {63, &sound_switched<&S::SpawnThunderBall_Id36, 3.0f>},
    {64, &scaled<&S::SpawnBatFailItem_Id371, 3.0f>},
    {65, &scaled<&S::SpawnBatFailItem_Id37, 3.0f>},
    {66, &scaled<&S::SpawnDowner_Id38, 3.0f>},
    {67, &scaled<&S::SpawnDowner_Id39, 3.0f>},
    {68, &scaled<&S::SpawnDowner_Id40, 3.0f>},
    {69, &scaled_sound<&S::SpawnUpper_Id41, 3.0f>},
    {70, &scaled_sound<&S::SpawnUpper_Id42, 3.0f>},
    {71, &scaled_sound<&S::SpawnUpper_Id43, 3.0f>},
    {72, &scaled_sound<&S::SpawnUpper_Id44, 3.0f>},
    {73, &requested<&S::SpawnUpper_Id357, 3.0f>},
    {74, &requested<&S::SpawnUpper_Id358, 3.0f>},
    {75, &requested<&S::SpawnUpper_Id359, 3.0f>},
    {76, &requested<&S::SpawnUpper_Id361, 3.0f>},
    {77, &requested<&S::SpawnUpper_Cmd77, 3.0f>},
    {78, &scaled_sound<&S::SpawnUpper_Id45, 3.0f>},
    {79, &at<&S::SpawnFire_Id46>},
    {80, &at<&S::SpawnFireStorm_Id47>},
    {81, &at<&S::SpawnEffectModel_Id48>},
    {82, &at<&S::SpawnGlaciation_Id49>},
    {83, &at<&S::SpawnEffectModel_Id50>},
    {84, &at<&S::SpawnThunderBall_Id51>},
    {85, &thunder_grid<&S::SpawnThunderBall_Id52, 3.0f>},
    {86, &at<&S::SpawnThunderBall_Id53>},
    {87, &thunder_grid<&S::SpawnThunderBall_Id54, 3.0f>},
    {88, &at_fixed_scale<&S::SpawnRotateHit_Id55, 10.0f>},
    {89, &scaled<&S::SpawnCrush_Id416, 3.0f>},
    {90, &scaled<&S::SpawnCrush_Id417, 3.0f>},
    {91, &at_fixed_scale<&S::SpawnCrush_Id56, 12.0f>},
    {92, &at_fixed_scale<&S::SpawnWindSonic_Id57, 5.0f>},
    {93, &at_fixed_scale<&S::SpawnWindSonic_Id58, 5.0f>},
    {94, &at<&S::SpawnTornado>},
    {95, &at<&S::SpawnSmokeBall>},
    {96, &scaled<&S::SpawnFire_Id60, 1.0f>},
    {97, &at<&S::SpawnSmoke_Id61>},
    {98, &directed<&S::SpawnHitThrust2_Id62>},
    {99, &travelling<&S::SpawnBillboards_Id63>},
    {100, &travelling<&S::SpawnReppa>},
}};

// Walks the table at compile time and compares stored ids with positions. The ids start at 1 and
// the indexes at 0, so index 45 has to hold id 46, and a shift by one row fails at the first row
// it touches.
constexpr bool rows_in_order() {
    // The bound comes from the array itself, so the loop keeps covering the whole table if its
    // size is changed.
    for (size_t i = 0; i < kRows.size(); ++i)
        if (kRows[i].first != int32_t(i + 1)) return false;
    return true;
}
// The lookup below trusts the row order without looking at the stored id, so this check is what
// ties an id to its handler.
static_assert(rows_in_order(), "the rows are listed by command id");

}  // namespace

// Gives the built-in handler of the id. A replacement made with set_handler is kept in the
// dispatcher's own slots and does not show here.
command_handler command_1_to_100(int32_t id) {
    // Id 0 has to be refused as well as negative ids and those above 100, because 0 - 1 would wrap
    // to a huge index. Null is an ordinary answer here and means that the id belongs to another
    // table or to none.
    if (id < 1 || id > 100) return nullptr;
    // Id 1 reads index 0 and id 100 reads index 99, the last row.
    return kRows[size_t(id - 1)].second;
}

}  // namespace ronsel::battle::effect
