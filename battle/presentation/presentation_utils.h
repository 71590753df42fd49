// Small operations of the action presentation: numeric rules the builder and
// the unit steps share, typed reads of motion data with defaults, and the
// fields of a called monster's record.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9math.h"

namespace ronsel {
class packed_value_t;
struct bt_monster_t;
}  // namespace ronsel

namespace ronsel::core {
class core_t;
}
namespace ronsel::battle {
namespace unit {
class unit_t;
}
namespace calculator {
struct action_view_t;
}
}  // namespace ronsel::battle

namespace ronsel::battle::presentation {

// Unit collections, in the order of the list they come from; units that are
// gone are left out. The first three walk the battle's unit list.
using unit_refs_t = std::vector<std::shared_ptr<unit::unit_t>>;
void all_units(core::core_t& battle, unit_refs_t& out);
// Units of side 1 (the player's side).
void player_units(core::core_t& battle, unit_refs_t& out);
void enemy_units(core::core_t& battle, unit_refs_t& out);
// The units of the result's target entries that still exist, in entry order.
void target_units(const calculator::action_view_t& result, unit_refs_t& out);
void target_units_except(const calculator::action_view_t& result, const unit::unit_t* left_out, unit_refs_t& out);

// The difference a - b of two angles brought into [-period/2, period/2).
double angle_difference(double a, double b, double period);
// Maps x from [x0, x1] onto [y0, y1] without clamping; y0 when y0 == y1.
double remap(double x, double x0, double x1, double y0, double y1);
// As remap, clamped between y0 and y1.
float remap_clamped(float x, float x0, float x1, float y0, float y1);
double inverse_lerp(double x, double a, double b);
// b when a > b, else a (ties give a).
float min_of(float a, float b);
double next_after(double x, double toward);
// The heading of v in the x-z plane: 0 along +z, positive towards +x.
float yaw_of(const win::D3DXVECTOR3& v);
float length_of(const win::D3DXVECTOR3& v);
// The one quiet not-a-number: no time given, an unset position.
double not_a_number();
// a itself when a equals b, else (b - a) * t + a per component.
win::D3DXVECTOR3 lerp_point(const win::D3DXVECTOR3& a, const win::D3DXVECTOR3& b, float t);
// 0 for 0, else the mask of bit (n - 1) mod 32; negative n wrap the same way.
uint32_t bit_of_index(int32_t n);

// The value converted, or the default when it does not convert.
float float_or(const packed_value_t& value, float fallback);
double double_or(const packed_value_t& value, double fallback);
int32_t int_or(const packed_value_t& value, int32_t fallback);
bool bool_or(const packed_value_t& value, bool fallback);

// The btMonster record of the id, or null (the master table, loaded first
// when it is dirty; equal ids give the first in file order).
const bt_monster_t* find_monster(int32_t id);
// Loads the monster table now (the battle start does so when it is dirty).
void load_monsters();

// Fields of a btMonster record the presentation reads.
// The call voice: the text at byte 4, at most 32 bytes, up to its first zero.
std::string monster_voice_name(const bt_monster_t& record);
// Seconds into the call pause at which the call voice starts (byte 36).
float monster_call_delay(const bt_monster_t& record);
// The picture number (byte 40); 0: not shown.
int32_t monster_picture(const bt_monster_t& record);
// Display flags (byte 164): bit 0 the player's units stay visible, bit 2 no
// darkening in the prelude.
uint32_t monster_display_flags(const bt_monster_t& record);

// What the monster's picture shows, from the bytes between the picture number
// and the flags: the figure scale (44), the appearance effect's btEffect id
// (48, 0 none) and height (52), the idle, entrance and follow motion names
// (32 bytes each at 56, 88 and 120), the follow delay in seconds (152) and
// the picture's base point in virtual-screen units (156, 160).
struct monster_display_t {
    int32_t picture = 0;
    float figure_scale = 1.0f;
    int32_t effect_id = 0;
    float effect_height = 0.0f;
    std::string idle, entrance, follow;  // bare names; empty: none
    float follow_delay = 0.0f;
    float base_x = 0.0f, base_y = 0.0f;
    uint32_t flags = 0;
};
// A motion name that is no bare name is logged and read as none.
monster_display_t monster_display(const bt_monster_t& record);

}  // namespace ronsel::battle::presentation
