// How the calculator sees who acts and with what: the logical user (a unit
// with the permission set computed when the user was made) and the
// calculator skill (the skill information with the side it targets), both
// small shared objects that also travel as a shared virtual_t payload.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>

#include "battle/data/master_tables.h"
#include "battle/system/unit_body.h"
#include "rlib/pre_shared.h"
#include "rlib/virtual.h"

namespace ronsel::battle::calculator {

// Ten bytes the unit model computes on demand: 0 to 2 the action
// permissions, 3 to 6 and 9 condition answers, 7 and 8 field conditions.
using permission_set_t = unit::permissions_t;

// Whether the unit may act at all: any of the three action permissions.
inline bool may_act(const permission_set_t& p) noexcept { return p[0] || p[1] || p[2]; }

// A unit with its permission set as it was when the user was made; later
// changes of the unit do not reach it. Made only through pre_shared_make.
class logical_user_t : public virtual_t, public pre_shared::enable_pre_shared_from_this<logical_user_t> {
public:
    logical_user_t(const std::shared_ptr<logical_user_t>& self, unit::unit_t& unit);
    // A copy of another user's members; its permission pointer points at its
    // own permission set, never at the source's.
    logical_user_t(const std::shared_ptr<logical_user_t>& self, const logical_user_t& source);
    ~logical_user_t() override = default;
    logical_user_t(const logical_user_t&) = delete;
    logical_user_t& operator=(const logical_user_t&) = delete;

    permission_set_t permission{};
    std::shared_ptr<unit::unit_t> unit_owner;  // locked from the unit's own weak self
    unit::unit_t* unit = nullptr;
    const permission_set_t* permission_ref = &permission;
    int16_t unit_number = 0;  // the last key of the action order
};

// The 16-bit number of a unit in the battle (the low half of its serial).
int16_t unit_number_of(const unit::unit_t& unit);

std::shared_ptr<logical_user_t> make_logical_user(unit::unit_t& unit);

// The skill information of a user's skill with the side it targets (1, 2 or
// 3 for both) and the maker's tag (automatic commands pass 0).
class skill_t : public virtual_t, public ronsel::skill_t, public std::enable_shared_from_this<skill_t> {
public:
    skill_t(const ronsel::skill_t& info, int32_t side, int32_t tag);
    ~skill_t() override = default;

    int32_t target_side = 0;
    int32_t tag = 0;
};

std::shared_ptr<skill_t> make_skill(const ronsel::skill_t& info, int32_t side, int32_t tag);

// Point cue codes for showing side points: {kind, slot | (value << 16)}, the
// slot by point type 1..5 -> 1, 6, 4, 2, 3 (0 for any other type).
int32_t point_cue_slot(int32_t point_type);
std::pair<int32_t, int32_t> point_cue_2(int32_t point_type, int32_t value);
std::pair<int32_t, int32_t> point_cue_3(int32_t point_type);
std::pair<int32_t, int32_t> point_cue_4(int32_t point_type, int32_t value);
std::pair<int32_t, int32_t> point_cue_5(int32_t point_type, int32_t value);

}  // namespace ronsel::battle::calculator
