// The camp's skill command: the command menu of the current unit (skill
// list, magic list, magic use, equipment), the three lists of a unit's skills
// and magic with their explanation panel, and the target phase that uses a
// magic on party members outside battle. Also the text rows these lists show.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/data/master_tables.h"
#include "camp/camp_menu_phase.h"
#include "rlib/input_tree.h"
#include "rlib/virtual.h"

namespace ronsel {
class comment_item_t;
}
namespace ronsel::battle::calculator {
struct skill_summary_t;
}

namespace ronsel::camp {

// Row colours of the lists (ARGB).
inline constexpr uint32_t kRowWhite = 0xFFFFFFFFu;
inline constexpr uint32_t kRowGrey = 0xFF808080u;
inline constexpr uint32_t kRowNothingToDo = 0xFFA1A1A1u;
inline constexpr uint32_t kRowLow = 0xFFFF8000u;

// The skill record's flag bits the camp reads.
inline constexpr uint32_t kSkillAllTargets = 0x2000u;  // kind flags: acts on every target at once
inline constexpr uint32_t kSkillPhysical = 0x8000u;    // kind flags: power line label and colour
inline constexpr uint32_t kUseOnDead = 0x01u, kUseHp = 0x10u, kUseMp = 0x20u, kUsePowerLine = 0x40u,
                          kUseInField = 0x200u;

// One skill as the unit has it: level 100, the unit's element bonuses, the
// attack element for an element of -1.
skill_t camp_skill_info(const unit_dat_t& unit, int32_t id);
std::vector<skill_t> camp_skill_infos(const unit_dat_t& unit, const std::vector<int32_t>& ids);

// Which vitals a magic concerns: HP with use bit 0x10, MP with 0x20, both with neither.
struct concerns_t {
    bool hp = true, mp = true;
};
concerns_t magic_concerns(const skill_t& info);

// A row of one target of a magic: name, then current and max HP and MP of
// the concerned vitals, coloured by whether the caster can pay, whether the
// target needs it and whether a vital is low.
menu_phase_t::item_t& fill_target_row(menu_phase_t::item_t& row, const unit_dat_t& target, concerns_t concerns,
                                      bool affordable, bool enabled);
// The placeholder row of an empty list (neutral icon and the text).
std::unique_ptr<menu_phase_t::item_t> placeholder_row(int32_t text_number);

// The power line of a skill's explanation: its colour tag, the label of what
// it does with the rate factor and amount of its procedures' summary, the
// percentage of its rate and its power; empty without a record.
inline constexpr uint32_t kPowerRestores = 0xFF129124u, kPowerPhysical = 0xFF4020FFu, kPowerOther = 0xFFFF4020u;
inline constexpr int32_t kPowerLineX = 511;
std::string skill_power_line(const skill_t& info, const battle::calculator::skill_summary_t& summary);

// The explanation of a skill in the comment area: name with its element icon
// and the description; held while the result is kept.
std::shared_ptr<comment_item_t> make_skill_detail(const skill_t& info);

// The command menu of the current unit.
class skill_phase_t : public menu_phase_t, public inputter::node_t {
public:
    static constexpr int32_t kInputOrder = 6;
    static constexpr double kDimmed = 0.65;
    struct item_t : menu_phase_t::item_t {
        int32_t command = 0;  // 1 skill list, 2 magic list, 3 magic use, 4 equipment
    };

    skill_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system, bool opened_by_character);
    ~skill_phase_t() override;

    void activate(const std::shared_ptr<virtual_t>& hold) override;
    std::shared_ptr<virtual_t> deactivate() override;
    list_t make_list() override;
    void place(menu2::CMenu2& menu, int32_t width) override;
    bool is_initial(const menu_phase_t::item_t& row) override;
    void decide(const menu_phase_t::item_t* row, inputter::device device) override;
    bool accepts(menu2::Input_ID id) override;
    bool input(inputter::state_t& state) override;

    // Opens the phase of a command for the unit selector's current unit.
    bool open(int32_t command, inputter::device device);

    bool opened_by_character = false;
    bool dimmed = false;
    bool active = false;
};

// The lists of a unit's skills (kind 1), magic (2) and magic usable in the field (3).
class show_any_skill_phase_t : public menu_phase_t, public inputter::node_t {
public:
    static constexpr int32_t kInputOrder = 6;
    static constexpr double kDimmed = 0.65;
    struct item_t : menu_phase_t::item_t {
        skill_t info;
        bool usable = false;
    };

    ~show_any_skill_phase_t() override;

    void activate(const std::shared_ptr<virtual_t>& hold) override;
    std::shared_ptr<virtual_t> deactivate() override;
    std::shared_ptr<void> make_detail(const menu_phase_t::item_t* row) override;
    bool accepts(menu2::Input_ID id) override;
    bool input(inputter::state_t& state) override;
    virtual std::vector<int32_t> skill_ids() = 0;

    // One row per id (element icon and name, then the cost columns present in
    // the list) and the header of the cost columns.
    list_t build_rows(const std::vector<int32_t>& ids) const;
    // The skill id of a row; 0 for a row of another kind.
    static int32_t row_skill(const menu_phase_t::item_t* row);

    std::shared_ptr<unit_dat_t> unit;
    bool dimmed = false;
    bool active = false;
    int32_t kind = 0;
    unit_dat_t* unit_ptr = nullptr;

protected:
    show_any_skill_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system,
                           std::shared_ptr<unit_dat_t> unit, int32_t kind);
    void place_list(menu2::CMenu2& menu, int32_t width, int32_t rows, double shift);
    // Stores the row's skill id in `memory` (unless the cursor glides by
    // itself), then the row's explanation.
    std::shared_ptr<void> detail_remembering(int32_t& memory, const menu_phase_t::item_t* row);
};

class show_skill_phase_t : public show_any_skill_phase_t {
public:
    show_skill_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system, std::shared_ptr<unit_dat_t> unit);
    list_t make_list() override;
    void place(menu2::CMenu2& menu, int32_t width) override;
    bool is_initial(const menu_phase_t::item_t& row) override;
    std::shared_ptr<void> make_detail(const menu_phase_t::item_t* row) override;
    void decide(const menu_phase_t::item_t*, inputter::device) override {}
    std::vector<int32_t> skill_ids() override;
};

class show_magic_phase_t : public show_any_skill_phase_t {
public:
    show_magic_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system, std::shared_ptr<unit_dat_t> unit);
    list_t make_list() override;
    void place(menu2::CMenu2& menu, int32_t width) override;
    bool is_initial(const menu_phase_t::item_t& row) override;
    std::shared_ptr<void> make_detail(const menu_phase_t::item_t* row) override;
    void decide(const menu_phase_t::item_t*, inputter::device) override {}
    std::vector<int32_t> skill_ids() override;
};

class exec_magic_phase_t : public show_any_skill_phase_t {
public:
    // The hold token handed to the target phase: the party members to choose from.
    struct data_t : virtual_t {
        std::vector<std::shared_ptr<unit_dat_t>> targets;
    };

    exec_magic_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system, std::shared_ptr<unit_dat_t> unit);
    void activate(const std::shared_ptr<virtual_t>& hold) override;
    std::shared_ptr<virtual_t> deactivate() override;
    list_t make_list() override;
    void place(menu2::CMenu2& menu, int32_t width) override;
    bool is_initial(const menu_phase_t::item_t& row) override;
    std::shared_ptr<void> make_detail(const menu_phase_t::item_t* row) override;
    void decide(const menu_phase_t::item_t* row, inputter::device device) override;
    std::vector<int32_t> skill_ids() override;

    // The existing party members in the camp's unit order.
    void collect_candidates();

    std::vector<std::shared_ptr<unit_dat_t>> candidates;
};

// The targets of a chosen magic, or its execute and cancel commands.
class magic_suffer_phase_t : public menu_phase_t {
public:
    struct base_item_t : menu_phase_t::item_t {
        bool enabled = false;
    };
    struct item_t : base_item_t {
        std::shared_ptr<unit_dat_t> target;
    };
    struct cmd_t : base_item_t {
        bool execute = false;
    };

    magic_suffer_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system, std::shared_ptr<unit_dat_t> caster,
                         const skill_t& info);

    void activate(const std::shared_ptr<virtual_t>& hold) override;
    std::shared_ptr<virtual_t> deactivate() override;
    list_t make_list() override;
    void place(menu2::CMenu2& menu, int32_t width) override;
    bool is_initial(const menu_phase_t::item_t& row) override;
    void decide(const menu_phase_t::item_t* row, inputter::device device) override;

    // The caster's MP covers the first cost.
    bool affordable() const;
    // The target has a concerned vital below its maximum.
    bool needs(const unit_dat_t& target) const;

    std::shared_ptr<unit_dat_t> caster;
    unit_dat_t* caster_ptr = nullptr;
    skill_t info;
    bool all_targets = false;
    std::vector<std::shared_ptr<unit_dat_t>> targets;
    std::shared_ptr<comment_item_t> detail_item;

private:
    // Uses the magic on the targets, refreshes the panels and reopens the phase.
    void use_on(const std::vector<std::shared_ptr<unit_dat_t>>& chosen, inputter::device device);
};

}  // namespace ronsel::camp
