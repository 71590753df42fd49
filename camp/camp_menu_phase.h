// The camp's list phases: a phase that shows one list window of the widget
// toolkit, filled from rows that the derived phase makes, laid out in text
// columns of aligned widths with an optional title row, and reporting cursor
// moves and choices back; and its simplest kind, the yes/no question that
// takes every gem out of a unit's equipment.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camp/camp_system.h"
#include "ui/menu2_menu.h"

class D3DFont;

namespace ronsel::camp {

class menu_phase_t : public phase_t, public pre_shared::enable_pre_shared_from_this<menu_phase_t> {
public:
    static constexpr uint32_t kTitleColour = 0xFF40FF9E;
    static constexpr uint32_t kTitleFlags = 0x1A, kPlainFlag = 0x10000;
    static constexpr int32_t kIconSize = 24;
    static constexpr uint32_t kFontFlagsSet = 0x10400, kFontFlagsCleared = 0x7;

    // One row: texts left-aligned from the left edge (one per column) and
    // right-aligned from the right edge (text 0 the rightmost), its colour,
    // and whether the toolkit draws it plainly (its first left text, centred).
    struct item_t {
        virtual ~item_t() = default;
        std::vector<std::string> left;
        std::vector<std::string> right;
        int32_t colour = -1;
        bool plain = false;
    };
    struct list_t {
        std::vector<std::unique_ptr<item_t>> items;
        item_t header;
        bool has_header() const { return !header.left.empty() || !header.right.empty(); }
    };

    ~menu_phase_t() override;

    // Builds and opens the menu.
    void activate(const std::shared_ptr<virtual_t>& hold) override;

    virtual list_t make_list() = 0;
    virtual void configure(menu2::CMenu2&) {}
    virtual void place(menu2::CMenu2& menu, int32_t width) = 0;
    virtual bool is_initial(const item_t&) { return false; }
    virtual std::shared_ptr<void> make_detail(const item_t*) { return nullptr; }
    // A row chosen by pointer or keys; null for a toolkit row without a row object.
    virtual void decide(const item_t* row, inputter::device device) = 0;
    virtual bool accepts(menu2::Input_ID) { return true; }

    // Drops the menu, the widths, the rows and the detail (the header copy stays).
    void close_menu();

    // Widens `widths` by the measured texts (the last left out when asked).
    static void measure_columns(D3DFont* font, std::vector<int32_t>& widths, const std::vector<std::string>& texts,
                                bool exclude_last);
    // The width of a text with the font's mark-up (0 without a font).
    static int32_t text_width(D3DFont* font, const std::string& text);

    // The row of a toolkit item: its owner value counts rows from 1; -1 is
    // the title row.
    const item_t* row_of(const menu2::CMenu2Item* item) const;
    // The toolkit calls: a decided row, a moved cursor, an input to filter.
    void on_decided(menu2::CMenu2& menu, bool decided, const menu2::GridT* cell, bool by_pointer);
    void on_cursor_moved(menu2::CMenu2& menu, const menu2::GridT& cell);
    void draw_item(const menu2::CMenu2& menu, const menu2::CMenu2Item::SDrawParam& param) const;

    item_t header;
    bool has_header = false;
    std::vector<std::unique_ptr<item_t>> items;
    std::vector<int32_t> left_widths;
    std::vector<int32_t> right_widths;
    menu2::Menu2Ptr menu;
    std::shared_ptr<void> detail;

protected:
    menu_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system);
};

// The question whether every gem comes out of the unit's equipment.
class all_remove_phase_t : public menu_phase_t {
public:
    static constexpr double kDimmed = 0.65;

    struct item_t : menu_phase_t::item_t {
        bool yes = false;
    };

    all_remove_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system, std::weak_ptr<unit_dat_t> unit);
    // Gives the equipment viewer its brightness back.
    ~all_remove_phase_t() override;

    void activate(const std::shared_ptr<virtual_t>& hold) override;
    std::shared_ptr<virtual_t> deactivate() override;
    list_t make_list() override;
    void configure(menu2::CMenu2& menu) override;
    void place(menu2::CMenu2& menu, int32_t width) override;
    bool is_initial(const menu_phase_t::item_t& row) override;
    void decide(const menu_phase_t::item_t* row, inputter::device device) override;

    bool dimmed = false;
    std::weak_ptr<unit_dat_t> unit;
};

// Takes the gem out of every socket of slots 1 to 3 (refusals and empty
// sockets are skipped).
void remove_all_gems(unit_dat_t& unit);

// The window scale the camp's lists are drawn with.
double camp_window_scale();
// The client area's width and height in window pixels, where the camp's
// lists are centred (the back buffer's; 1024 x 576 while no device exists).
double camp_client_width();
double camp_client_height();
// The font of the camp's lists at the window scale; empty when none can be made.
std::shared_ptr<D3DFont> make_camp_menu_font();

}  // namespace ronsel::camp
