// The lists that the equipment phase opens: the items that fit a slot and
// the gems for a socket. The row under the cursor is previewed (the status
// and element panels show the difference it would make, and a detail panel
// describes it); choosing a row equips it, the gem list's removal row
// empties the socket.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "battle/data/party_data.h"
#include "battle/data/unit_data.h"
#include "camp/camp_menu_phase.h"

namespace ronsel::camp {

// What a preview changes, put back when it ends (also on an exception): the
// slot's item, its socket list, the stock entries it may touch (exactly as
// they were, an entry above its cap included) and the unit's stored HP and
// MP. Equipping during a preview is forced, so no stock count limits it.
class preview_guard_t {
public:
    preview_guard_t(unit_dat_t& unit, int32_t slot, std::vector<int32_t> touched);
    ~preview_guard_t();
    preview_guard_t(const preview_guard_t&) = delete;
    preview_guard_t& operator=(const preview_guard_t&) = delete;

    // Puts everything back once; false (and a log line) when the unit could
    // not be brought back to its slot and sockets.
    bool restore();

private:
    unit_dat_t& unit_;
    int32_t slot_;
    int32_t item_;
    std::vector<int32_t> sockets_;
    std::map<int32_t, item_count_t> stock_;
    float hp_, mp_;
    bool restored_ = false;
};

// A unit's status record with one slot's item replaced (0 empties the
// slot); the gems that still fit stay in their sockets.
status_t preview_item(unit_dat_t& unit, int32_t slot, int32_t item);
// A unit's status record with one socket's gem replaced (0 empties it).
status_t preview_gem(unit_dat_t& unit, int32_t slot, int32_t socket, int32_t gem);
// The twelve element values of a status record.
std::vector<float> element_values(const status_t& record);

class equip_any_phase_t : public menu_phase_t {
public:
    struct item_t : menu_phase_t::item_t {
        int32_t id = 0;
    };

    // Puts the status and element panels back to their plain display.
    ~equip_any_phase_t() override;

    void activate(const std::shared_ptr<virtual_t>& hold) override;
    std::shared_ptr<void> make_detail(const menu_phase_t::item_t* row) override;
    void decide(const menu_phase_t::item_t* row, inputter::device device) override;

    // {previous id, result code}.
    virtual item_result_t equip(int32_t id) = 0;
    virtual item_result_t unequip() = 0;
    virtual status_t preview(int32_t id) = 0;
    // The list's own detail panel of a row.
    virtual std::shared_ptr<void> detail_panel(const menu_phase_t::item_t* row) = 0;

    bool preview_shown = false;
    std::shared_ptr<unit_dat_t> unit_ref;
    unit_dat_t* unit;
    int32_t slot;

protected:
    equip_any_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system, std::shared_ptr<unit_dat_t> unit,
                      int32_t slot);
    // The panels with the difference to the record, or plainly.
    void compare_with(const status_t& record);
    void show_plain();
    // The width, height and place of a list window.
    void place_window(menu2::CMenu2& menu, int32_t width, int32_t rows, double raise);
};

class equip_item_phase_t : public equip_any_phase_t {
public:
    equip_item_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system, std::shared_ptr<unit_dat_t> unit,
                       int32_t slot);

    list_t make_list() override;
    void place(menu2::CMenu2& menu, int32_t width) override;
    bool is_initial(const menu_phase_t::item_t& row) override;
    item_result_t equip(int32_t id) override;
    item_result_t unequip() override;
    status_t preview(int32_t id) override;
    std::shared_ptr<void> detail_panel(const menu_phase_t::item_t* row) override;

    int32_t equipped_item = 0;
};

class equip_gem_phase_t : public equip_any_phase_t {
public:
    static constexpr int32_t kRemovalIcon = 39;

    equip_gem_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system, std::shared_ptr<unit_dat_t> unit,
                      int32_t slot, int32_t socket, int32_t socket_kind);
    ~equip_gem_phase_t() override;

    void activate(const std::shared_ptr<virtual_t>& hold) override;
    list_t make_list() override;
    void configure(menu2::CMenu2& menu) override;
    void place(menu2::CMenu2& menu, int32_t width) override;
    bool is_initial(const menu_phase_t::item_t& row) override;
    item_result_t equip(int32_t id) override;
    item_result_t unequip() override;
    status_t preview(int32_t id) override;
    std::shared_ptr<void> detail_panel(const menu_phase_t::item_t* row) override;

    // The gem in the socket now (0 for none or a socket out of range).
    int32_t current_gem() const;

    int32_t socket_kind;
    int32_t socket;
};

}  // namespace ronsel::camp
