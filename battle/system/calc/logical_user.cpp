/*
 * Builds the two small shared objects the calculator passes around, the acting user and the skill,
 * and packs the point cue codes. A user goes through pre_shared_make, which hands the constructor
 * its own shared pointer; unit_owner then keeps the unit alive for as long as the user exists,
 * provided the unit's weak self can still be locked.
 */
#include "battle/system/calc/logical_user.h"

namespace ronsel::battle::calculator {

int16_t unit_number_of(const unit::unit_t& unit) { return int16_t(unit.serial & 0xFFFFu); }

// The members release themselves in reverse order when the constructor
// fails part-way, so what was taken goes before the exception leaves.
logical_user_t::logical_user_t(const std::shared_ptr<logical_user_t>& self, unit::unit_t& u)
    : enable_pre_shared_from_this<logical_user_t>(self),
      permission(u.command_permissions()),
      unit_owner(u.self.lock()),
      unit(&u),
      unit_number(unit_number_of(u)) {}

// permission_ref is left out of the list on purpose: its default initializer then points at this
// object's permission, not the source's.
logical_user_t::logical_user_t(const std::shared_ptr<logical_user_t>& self, const logical_user_t& source)
    : virtual_t(),
      enable_pre_shared_from_this<logical_user_t>(self),
      permission(source.permission),
      unit_owner(source.unit_owner),
      unit(source.unit),
      unit_number(source.unit_number) {}

std::shared_ptr<logical_user_t> make_logical_user(unit::unit_t& unit) {
    return pre_shared_make<logical_user_t>(unit);
}

skill_t::skill_t(const ronsel::skill_t& info, int32_t side, int32_t tag)
    : ronsel::skill_t(info), target_side(ronsel::target_side(info, side)), tag(tag) {}

std::shared_ptr<skill_t> make_skill(const ronsel::skill_t& info, int32_t side, int32_t tag) {
    return std::make_shared<skill_t>(info, side, tag);
}

int32_t point_cue_slot(int32_t point_type) {
    static constexpr int32_t kSlots[5] = {1, 6, 4, 2, 3};
    return point_type >= 1 && point_type <= 5 ? kSlots[point_type - 1] : 0;
}

namespace {
// The shift is done unsigned, so a negative value is well defined. Kind 2, type 3 and value 5 give
// {2, 0x50004}.
std::pair<int32_t, int32_t> cue(int32_t kind, int32_t point_type, int32_t value) {
    return {kind, int32_t(uint32_t(point_cue_slot(point_type)) | (uint32_t(value) << 16))};
}
}  // namespace

std::pair<int32_t, int32_t> point_cue_2(int32_t t, int32_t v) { return cue(2, t, v); }
std::pair<int32_t, int32_t> point_cue_3(int32_t t) { return {3, point_cue_slot(t)}; }
std::pair<int32_t, int32_t> point_cue_4(int32_t t, int32_t v) { return cue(4, t, v); }
std::pair<int32_t, int32_t> point_cue_5(int32_t t, int32_t v) { return cue(5, t, v); }

}  // namespace ronsel::battle::calculator
