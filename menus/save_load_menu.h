// The save and load screens: top-level menus of the system-menu layer that
// show the 110 save slots ten to a page (two columns of five) with their
// thumbnails, titles, comments and save times, save into or load from the
// chosen slot, switch between saving and loading, and copy, exchange and
// delete slots from the operation menu, the Delete key or by dragging a slot
// onto another slot or onto the bin.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/save_slots.h"
#include "menus/save_load_rules.h"
#include "menus/toplevel.h"
#include "ui/menu2_appearance.h"

class D3DTexture;

namespace menus {

// An interface base without data.
class raw_save_load_menu_t {
public:
    virtual ~raw_save_load_menu_t() = default;
};

class save_load_menu_t : public raw_save_load_menu_t, public toplevel_menu_t {
public:
    bool is_save_load_menu() const override { return true; }
    // The frame of the grid container with the grid and tab lines.
    class frame_appearance_t : public menu2::CStandardFrameAppearance {
    public:
        frame_appearance_t(const SaveLoadLayout& layout, uint32_t colour);
        void Draw(const menu2::SAppearanceParam& param) override;
        // Line list: two points per line.
        std::vector<menu2::ColoredVertex> lines;
    };
    // The standard cursor one pixel right and one down.
    class cursor_appearance_t : public menu2::CStandardCursorAppearance {
    public:
        void Rebuild() override;
    };

    struct SlotRecord {
        bool used = false, selectable = false;
        int kind = kSlotNormal;
        int slot = 0;
        std::string number, title, comment, time, label;  // CP932
        menu2::TexturePtr thumbnail;
        bool point_sampling = false;
        menu2::TexturePtr label_image;
        menu2::FloatRect cell;  // of the last draw
    };

    // kind: 0 load, 1 save.
    save_load_menu_t(bool closable, int kind, bool force_switch, int initial_page, int last_normal_page);
    ~save_load_menu_t() override;

    // The build step, once the screen's class is final; an initial grid cursor may be given.
    void Build(const menu2::GridT* initial_cursor = nullptr);

    void OnInput(menu2::CMenu2& menu, bool confirmed, const menu2::GridT* position) override;
    // A slot chosen in normal mode; < 0 closes the screen.
    virtual void OnSlotChosen(int slot) = 0;
    virtual std::string GetDefaultCaption() { return {}; }
    // Copies the slot's header; false (and the empty header) for an unused slot or one outside 0-109.
    virtual bool GetSlotHeader(int slot, save_slot_info_t* header);
    virtual bool IsSlotSelectable(int slot, const save_slot_info_t& header) = 0;

    // ---- slot operations
    bool SetSlotMode(int mode, bool refresh, int source);
    void StepSlotOperation(int slot, int return_mode);
    // The Delete key on the grid cursor's slot.
    void DeleteUnderCursor();
    // The operation menu's item of value v chosen.
    void ChooseOperation(int value);
    void Cancel();

    // ---- pages and navigation
    // Shows a page with its grid cursor at `cursor` (nothing when it is the current page or beyond the count).
    void ShowPage(int page);
    void ShowPage(int page, menu2::GridT cursor, bool focus_grid);
    // The input filters (the toolkit's id, repeat flag); -1 handled, 0 pass.
    int FilterGrid(int id, bool repeat, bool by_mouse);
    int FilterTabs(int id, bool repeat, bool by_mouse);
    int FilterCommon(menu2::CMenu2& from, int id, bool repeat, bool by_mouse);
    // The per-frame work of the tab row: shortcut keys, then the drag.
    void OnFrame();
    // The drag step alone, with the pointer in client pixels and the button state.
    void DragStep(bool button_down, int pointer_x, int pointer_y, bool shift, bool ctrl);
    // The save/load switch: the other screen, or a notice when it is forbidden.
    bool SwitchSaveLoadMenu(int target_kind, bool play_sound);

    // ---- state, for the screens and tests
    int kind() const { return kind_; }
    bool is_save() const { return is_save_; }
    int page_count() const { return page_count_; }
    int mode() const { return mode_; }
    int source() const { return source_; }
    int pending_target() const { return pending_target_; }
    int chosen_load_slot() const { return chosen_load_slot_; }
    int current_page() const { return current_page_; }
    int last_normal_page() const { return last_normal_page_; }
    int dragged_slot() const { return dragged_slot_; }
    bool switchable() const { return switchable_; }
    const std::string& caption() const { return caption_; }  // UTF-8
    const SaveLoadLayout& layout() const { return layout_; }
    const NewestSlots& newest() const { return newest_; }
    const SlotRecord* record(int slot) const;
    menu2::CMenu2* tabs() const { return menu(); }
    menu2::CMenu2* grid(int page) const;
    menu2::CMenu2* current_grid() const { return grid(current_page_); }
    menu2::CMenu2* switch_menu() const { return switch_.get(); }
    menu2::CMenu2* operation_menu() const { return operation_.get(); }
    menu2::CMenu2* container() const { return container_.get(); }
    const float* bin_rect() const { return bin_rect_; }
    // The focused one of the screen's menus, or null.
    menu2::CMenu2* focused_menu() const;

protected:
    // Remembers the slot and saves or loads it; the result comes to OnResult.
    void ChooseSlot(int slot, bool save);

private:
    void BuildSlotItem(menu2::CMenu2& grid, int slot, int kind);
    void RebuildPages();
    void RecolourOperations();
    void EnterMode(int mode, bool refresh);
    void Focus(menu2::CMenu2* menu, bool by_mouse);
    void DeleteAnswer(int answer, int slot, bool keep, int back);
    void CopyOrMoveAnswer(int answer, int destination, int source, bool keep, int back, bool move);
    void ShortcutKeys();
    void DrawTab(const menu2::CMenu2& menu, const menu2::CMenu2Item::SDrawParam& param);
    void DrawOperationItem(const menu2::CMenu2& menu, const menu2::CMenu2Item::SDrawParam& param);
    void DrawSlotCell(const menu2::CMenu2Item::SDrawParam& param);
    void DrawCell(const SlotRecord& record, float x, float y, int state, bool dragged);
    void DrawOverlay();
    void DrawDragged();
    std::weak_ptr<save_load_menu_t> Self();

    int kind_;
    bool is_save_;
    int auto_slots_ = kAutoSlotCount, auto_pages_ = 1;
    int page_count_;
    SaveLoadLayout layout_;
    bool force_switch_;
    bool switchable_ = false;
    int initial_page_;
    menu2::Menu2Ptr container_, switch_, operation_;
    std::vector<menu2::Menu2Ptr> grids_;
    std::map<int, SlotRecord> records_;
    int current_page_ = -1;
    int last_normal_page_ = 0;
    NewestSlots newest_;
    bool key_states_[12] = {};
    menu2::FontPtr font_number_, font_title_, font_comment_, font_time_, font_label_, font_caption_;
    menu2::TexturePtr image_new_, image_quick_, image_title_, image_bin_, image_empty_;
    bool empty_loaded_ = false;
    std::string caption_;
    int mode_ = kModeNormal;
    int source_ = -1, pending_target_ = -1, chosen_load_slot_ = -1;
    // The drag.
    int dragged_slot_ = -1;
    bool drag_lock_ = false, press_recorded_ = false;
    int press_x_ = 0, press_y_ = 0;
    menu2::GridT pressed_item_{-1, -1};
    int drag_base_ = kModeMoveDestination, drag_back_ = kModeNormal;
    float grab_x_ = 0, grab_y_ = 0;
    int pointer_x_ = 0, pointer_y_ = 0;
    bool over_bin_ = false;
    float bin_rect_[4] = {0, 0, 0, 0};
    menu2::FloatRect title_place_{};
};

class save_load_menu2_t : public save_load_menu_t {
public:
    using save_load_menu_t::save_load_menu_t;
};

class save_menu_t : public save_load_menu2_t {
public:
    save_menu_t(bool closable, bool force_switch, int initial_page, int last_normal_page)
        : save_load_menu2_t(closable, 1, force_switch, initial_page, last_normal_page) {}
    void OnSlotChosen(int slot) override;
    bool IsSlotSelectable(int slot, const save_slot_info_t& header) override;
};

class load_menu_t : public save_load_menu2_t {
public:
    load_menu_t(bool closable, bool force_switch, int initial_page, int last_normal_page)
        : save_load_menu2_t(closable, 0, force_switch, initial_page, last_normal_page) {}
    void OnSlotChosen(int slot) override;
    bool IsSlotSelectable(int slot, const save_slot_info_t& header) override;
};

// Makes, builds and pushes a screen of the kind.
std::shared_ptr<save_load_menu_t> OpenSaveLoadScreen(int kind, bool closable, bool force_switch, int initial_page,
                                                     int last_normal_page, const menu2::GridT* cursor = nullptr);
// The openers of the scripts and the command bar; false while a screen the
// script opened is up.
bool OpenLoadMenu(bool from_script);
bool OpenSaveMenu(bool from_script, bool force_switch);
bool CloseScriptSaveMenu(uint8_t result);
bool CloseScriptLoadMenu(uint8_t result);

}  // namespace menus
