/*
 * Builds the two lists from which a unit's item or socket gem is chosen, and tries the row under
 * the cursor on the real unit. A preview equips the candidate by force, copies the resulting
 * status and lets preview_guard_t undo the change before the panels receive the copy. The base
 * phase turns a chosen row into an equip or unequip call; the two derived phases supply the rows,
 * the window place and the operation itself. The remembered gem and scroll position live in the
 * system's unit_memory, so they outlast a single list.
 */
#include "camp/camp_equip_lists.h"

#include <algorithm>
#include <cmath>

#include "battle/data/bt_text.h"
#include "battle/data/master_tables.h"
#include "battle/presentation/text_format.h"
#include "camp/camp_equip_viewers.h"
#include "camp/camp_viewers.h"
#include "foundation/values/logstream.h"

namespace ronsel::camp {

namespace {

constexpr const char* kLogSource = "camp\\campEquip";

std::string list_text(int32_t group, int32_t number) { return text_value_to_string(find_bt_text(group, number)); }

// "{icon}name": the format is the program's own, the name only an argument.
std::string icon_and_name(int32_t icon, const std::string& name) {
    // The icon is written in hexadecimal: the removal icon 39 with the name "A" gives "{27}A".
    basic_string_t<char> t;
    string_format(t, "{%x}%s", unsigned(icon), name.c_str());
    return text_value_to_string(t);
}

// The slot item or socket gem of a row, else 0.
int32_t row_id(const menu_phase_t::item_t* row) {
    const auto* r = dynamic_cast<const equip_any_phase_t::item_t*>(row);
    return r ? r->id : 0;
}

void append_unique(std::vector<int32_t>& ids, int32_t id) {
    if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace

// ---- previews ------------------------------------------------------------------------------

preview_guard_t::preview_guard_t(unit_dat_t& unit, int32_t slot, std::vector<int32_t> touched)
    : unit_(unit), slot_(slot), item_(unit.equipment(slot)), sockets_(unit.gem_row(slot)) {
    // Equipping can return the old item and gems to the stock as well as take the new one, so
    // their entries are saved along with the caller's ids. Without an owner the map stays empty.
    append_unique(touched, item_);
    for (int32_t gem : sockets_) append_unique(touched, gem);
    if (std::shared_ptr<user_dat_t> party = unit.owner())
        for (int32_t id : touched)
            if (id != 0) stock_[id] = party->find_item(id);
    hp_ = unit.stored_hp();
    mp_ = unit.stored_mp();
}

preview_guard_t::~preview_guard_t() {
    // An exception leaving a destructor would end the program, so a failed restoring stops here
    // and is only logged.
    try {
        restore();
    } catch (...) {
        log_error_line(kLogSource, __LINE__, "the equipment preview could not be put back");
    }
}

bool preview_guard_t::restore() {
    if (restored_) return true;
    // The flag is set before the work, so the destructor does not start again after an explicit
    // call, even one that failed or threw.
    restored_ = true;
    bool ok = true;
    // The item goes back before the gems, because changing it can change the socket list that the
    // loop below compares with.
    if (unit_.equipment(slot_) != item_) {
        const item_result_t r = item_ != 0 ? unit_.equip(item_, true) : unit_.unequip(slot_);
        ok = ok && r.second == 0;
    }
    for (size_t i = 0; i < sockets_.size(); ++i) {
        // The row is fetched anew on each pass, as the step before may have changed it. With saved
        // gems {5, 0, 7} and a current row {5, 9}, socket 0 is skipped, socket 1 is emptied and
        // gem 7 is equipped in socket 2, which the current row lacks.
        const std::vector<int32_t>& row = unit_.gem_row(slot_);
        if (i < row.size() && row[i] == sockets_[i]) continue;
        const item_result_t r = sockets_[i] != 0 ? unit_.equip_gem(sockets_[i], slot_, int32_t(i), true)
                                                 : unit_.unequip_gem(slot_, int32_t(i));
        ok = ok && r.second == 0;
    }
    // The counts as they were: what the forced equipping added or returned goes.
    if (std::shared_ptr<user_dat_t> party = unit_.owner())
        for (const auto& [id, entry] : stock_) party->item_entry(id) = entry;
    // HP and MP are written after the equipping, which may have altered them, and the cached
    // status goes last.
    unit_.set_hp(hp_);
    unit_.set_mp(mp_);
    unit_.drop_status_cache_quietly();
    ok = ok && unit_.equipment(slot_) == item_ && unit_.gem_row(slot_) == sockets_;
    if (!ok) log_error_line(kLogSource, __LINE__, "the equipment preview could not be put back");
    return ok;
}

// The status is copied while the change is in force. With item 12 worn, asking for 0 unequips it,
// reads the total and forces 12 back on. If the change is refused or cannot be undone, the copy is
// discarded and the unit's present total is returned.
status_t preview_item(unit_dat_t& unit, int32_t slot, int32_t item) {
    if (item == unit.equipment(slot)) return unit.total_status();
    preview_guard_t guard(unit, slot, {item});
    const item_result_t r = item != 0 ? unit.equip(item, true) : unit.unequip(slot);
    status_t shown = r.second == 0 ? unit.total_status() : status_t{};
    const bool ok = guard.restore();
    if (r.second != 0 || !ok) return unit.total_status();
    return shown;
}

status_t preview_gem(unit_dat_t& unit, int32_t slot, int32_t socket, int32_t gem) {
    const std::vector<int32_t>& row = unit.gem_row(slot);
    // A socket outside the row counts as empty, so asking for gem 0 there returns the current
    // total without touching the unit.
    const int32_t held = socket >= 0 && size_t(socket) < row.size() ? row[size_t(socket)] : 0;
    if (gem == held) return unit.total_status();
    preview_guard_t guard(unit, slot, {gem});
    const item_result_t r = gem != 0 ? unit.equip_gem(gem, slot, socket, true) : unit.unequip_gem(slot, socket);
    status_t shown = r.second == 0 ? unit.total_status() : status_t{};
    const bool ok = guard.restore();
    if (r.second != 0 || !ok) return unit.total_status();
    return shown;
}

std::vector<float> element_values(const status_t& record) {
    // Indices 0 to 5 are the offensive values and 6 to 11 the defensive ones.
    std::vector<float> out(record.offensive, record.offensive + 6);
    out.insert(out.end(), record.defensive, record.defensive + 6);
    return out;
}

// ---- the shared list part --------------------------------------------------------------------

equip_any_phase_t::equip_any_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system,
                                     std::shared_ptr<unit_dat_t> unit_, int32_t slot)
    : has_system_t(system), menu_phase_t(self, system), unit_ref(std::move(unit_)), unit(unit_ref.get()), slot(slot) {}

equip_any_phase_t::~equip_any_phase_t() {
    // The members are still alive in this body, so unit_ref keeps the unit valid for this last
    // reading.
    if (preview_shown) show_plain();
}

void equip_any_phase_t::compare_with(const status_t& record) {
    if (!unit) return;
    if (system->status_viewer) system->status_viewer->show(*unit, record, true);
    if (system->elements_viewer) system->elements_viewer->show(unit->elements(), element_values(record), true);
}

void equip_any_phase_t::show_plain() {
    if (!unit) return;
    if (system->status_viewer) system->status_viewer->show(*unit, unit->total_status(), false);
    if (system->elements_viewer) system->elements_viewer->show(unit->elements(), {}, false);
}

void equip_any_phase_t::activate(const std::shared_ptr<virtual_t>& hold) {
    preview_shown = true;
    if (unit) compare_with(unit->total_status());
    menu_phase_t::activate(hold);
}

std::shared_ptr<void> equip_any_phase_t::make_detail(const menu_phase_t::item_t* row) {
    if (!unit) return nullptr;
    const auto* item = dynamic_cast<const item_t*>(row);
    // An item_t row is tried on by its id, any other non-null row shows the unit as it is, and a
    // null row is tried as id 0.
    status_t shown;
    if (item)
        shown = preview(item->id);
    else if (row)
        shown = unit->total_status();
    else
        shown = preview(0);  // the removal row
    preview_shown = true;
    // By now the preview has been undone, so the panels read the unit as really equipped and take
    // the candidate's figures from the record.
    compare_with(shown);
    return detail_panel(row);
}

void equip_any_phase_t::decide(const menu_phase_t::item_t* row, inputter::device device) {
    if (!unit) {
        play_camp_sound("se003");
        return;
    }
    // A row without an id is refused with code 1, and null asks for removal. Any code but 0 leaves
    // the list open.
    int32_t code;
    if (const auto* item = dynamic_cast<const item_t*>(row)) {
        code = equip(item->id).second;
    } else if (row) {
        play_camp_sound("se003");
        code = 1;
    } else {
        code = unequip().second;
    }
    system->set_current_unit(*unit, 0);
    if (code != 0) return;
    // This is stored before the phase ends; the equipment phase reads it when it decides whether
    // to light the button it returns to.
    system->last_device = device;
    suicide();  // may end this phase: nothing after it
}

// The window is centred, then moved right by 155 and up by raise, both scaled. At scale 1 in a
// client area of 1280 by 720, a width of 180 and 12 rows of 20 give a size of 196 by 240 and, with
// a raise of 27, the position 697, 213.
void equip_any_phase_t::place_window(menu2::CMenu2& m, int32_t width, int32_t rows, double raise) {
    const double scale = camp_window_scale();
    const float w = float(std::max<double>(width, std::floor(196.0 * scale)));
    const float h = std::floor(float(rows) * m.GetCellSize().y + 0.9f);
    const float x = std::floor(float((camp_client_width() - w) * 0.5 + 155.0 * scale));
    const float y = std::floor(float((camp_client_height() - h) * 0.5 - raise * scale));
    if (m.size.x != w || m.size.y != h) {
        m.size = {w, h};
        m.dirty |= menu2::MENU_DIRTY_LAYOUT | menu2::MENU_DIRTY_FRAME;
    }
    if (m.x != x || m.y != y) {
        m.x = x;
        m.y = y;
        m.dirty |= menu2::MENU_DIRTY_POSITION;
    }
}

// ---- the item list ---------------------------------------------------------------------------

equip_item_phase_t::equip_item_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system,
                                       std::shared_ptr<unit_dat_t> unit, int32_t slot)
    : has_system_t(system), equip_any_phase_t(self, system, std::move(unit), slot) {
    // The parameter hides the member of the same name and was emptied by the move above, so the
    // member is reached through this.
    equipped_item = this->unit ? this->unit->equipment(slot) : 0;
}

menu_phase_t::list_t equip_item_phase_t::make_list() {
    list_t list;
    list.header.left.push_back(list_text(4, slot));
    std::shared_ptr<user_dat_t> party = unit ? unit->owner() : nullptr;
    if (!party) return list;
    struct candidate_t {
        int32_t order, id;
    };
    std::vector<candidate_t> candidates;
    for (const auto& [id, entry] : party->items()) {
        // The worn item is listed even with a stock of 0, so that is_initial can find it.
        if (entry.stock <= 0 && id != equipped_item) continue;
        if (unit->can_equip(id).first != slot) continue;
        const bt_equip_t* record = find_bt_equip(id);
        candidates.push_back({record ? record->order : 0, id});
    }
    // Equal orders keep the sequence of the party's items: 5, 0, 5 becomes 0 followed by the two
    // fives as they were met.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const candidate_t& a, const candidate_t& b) { return a.order < b.order; });
    for (const candidate_t& c : candidates) {
        auto row = std::make_unique<item_t>();
        row->left.push_back(list_text(1, c.id));
        row->id = c.id;
        list.items.push_back(std::move(row));
    }
    return list;
}

void equip_item_phase_t::place(menu2::CMenu2& m, int32_t width) {
    place_window(m, width, equipped_item != 0 ? 7 : 6, 0.0);
}

bool equip_item_phase_t::is_initial(const menu_phase_t::item_t& row) { return row_id(&row) == equipped_item; }

item_result_t equip_item_phase_t::equip(int32_t id) {
    // The picture id is read before the change, so that the picture is reloaded only when the new
    // item alters it.
    const int32_t picture = unit->picture_id();
    const item_result_t r = unit->equip(id, false);
    if (r.second != 0) {
        play_camp_sound("se003");
        return r;
    }
    play_camp_sound("se001");
    if (system->statuss_viewer)
        for (const auto& row : system->statuss_viewer->rows)
            if (row->unit.get() == unit && row->panel) row->panel->on_unit_changed();
    if (unit->picture_id() != picture && system->char_viewer) system->char_viewer->reload_picture(*unit);
    return r;
}

item_result_t equip_item_phase_t::unequip() {
    const item_result_t r = unit->unequip(slot);
    play_camp_sound(r.second != 0 ? "se003" : "se001");
    return r;
}

status_t equip_item_phase_t::preview(int32_t id) { return preview_item(*unit, slot, id); }

std::shared_ptr<void> equip_item_phase_t::detail_panel(const menu_phase_t::item_t* row) {
    const auto* item = dynamic_cast<const item_t*>(row);
    return item ? item_detail(item->id) : nullptr;
}

// ---- the gem list ----------------------------------------------------------------------------

equip_gem_phase_t::equip_gem_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system,
                                     std::shared_ptr<unit_dat_t> unit, int32_t slot, int32_t socket,
                                     int32_t socket_kind)
    : has_system_t(system),
      equip_any_phase_t(self, system, std::move(unit), slot),
      socket_kind(socket_kind),
      socket(socket) {}

equip_gem_phase_t::~equip_gem_phase_t() { close_menu(); }

int32_t equip_gem_phase_t::current_gem() const {
    if (!unit) return 0;
    const std::vector<int32_t>& row = unit->gem_row(slot);
    return socket >= 0 && size_t(socket) < row.size() ? row[size_t(socket)] : 0;
}

void equip_gem_phase_t::activate(const std::shared_ptr<virtual_t>& hold) {
    if (system->equip_viewer)
        if (std::shared_ptr<drawer::group_t> marker = system->equip_viewer->socket_marker(slot, socket))
            owned.push_back(marker);
    equip_any_phase_t::activate(hold);
}

menu_phase_t::list_t equip_gem_phase_t::make_list() {
    list_t list;
    list.header.left.push_back(list_text(0, 23));
    list.header.right = {"  ", list_text(0, 22)};
    std::shared_ptr<user_dat_t> party = unit ? unit->owner() : nullptr;
    if (!party) return list;
    const int32_t held = current_gem();
    for (const auto& [id, entry] : party->items()) {
        // The gem in the socket adds one to its stock: held with stock 0 it shows 1, held with
        // stock 2 it shows 3. A gem not held and out of stock is left out. The 64-bit sum cannot
        // overflow.
        const int64_t count = int64_t(std::max(entry.stock, 0)) + (id == held ? 1 : 0);
        if (count < 1 || !unit->can_equip_gem(id, slot, socket).first) continue;
        auto row = std::make_unique<item_t>();
        row->left.push_back(icon_and_name(data_id_icon(id), list_text(1, id)));
        basic_string_t<char> shown_count;
        string_format(shown_count, " %lld", (long long)count);
        row->right = {"", text_value_to_string(shown_count)};
        row->id = id;
        list.items.push_back(std::move(row));
    }
    // This is a reference, so the assignment below changes the system's own field. With 40
    // remembered and only gems 12 and 31 listed, it becomes 12 and is_initial has a match. An
    // empty list leaves it unchanged.
    int32_t& memory = system->unit_memory.gem_phase_memory;
    const bool remembered = std::any_of(list.items.begin(), list.items.end(),
                                        [memory](const std::unique_ptr<menu_phase_t::item_t>& r) {
                                            return row_id(r.get()) == memory;
                                        });
    if (!remembered && !list.items.empty()) memory = row_id(list.items.front().get());
    return list;
}

void equip_gem_phase_t::configure(menu2::CMenu2& m) {
    if (current_gem() == 0) return;
    menu2::ItemList& rows = m.CurrentGroupItems();
    menu2::CMenu2Item removal(icon_and_name(kRemovalIcon, list_text(0, 18)), {}, 0, 0);
    // The row is put straight into the menu's item list, so the flags for what it shifts are
    // raised by hand.
    m.dirty |= menu2::MENU_DIRTY_LAYOUT | menu2::MENU_DIRTY_GEOMETRY | menu2::MENU_DIRTY_CURSOR;
    rows.insert(rows.begin(), std::move(removal));
}

void equip_gem_phase_t::place(menu2::CMenu2& m, int32_t width) {
    place_window(m, width, 12, 27.0);
    const float scroll = system->unit_memory.gem_list_scroll;
    if (scroll != 0.0f) m.UpdateScroll(menu2::Float2{m.target_scroll.x, std::nearbyint(scroll)});
    // The handler captures the system pointer and not this, so it does not depend on the lifetime
    // of the phase.
    system_t* camp = system;
    m.OnScrolled = [camp](menu2::CMenu2&, menu2::Float2 target, menu2::Float2) {
        camp->unit_memory.gem_list_scroll = target.y;
    };
}

bool equip_gem_phase_t::is_initial(const menu_phase_t::item_t& row) {
    return row_id(&row) == system->unit_memory.gem_phase_memory;
}

item_result_t equip_gem_phase_t::equip(int32_t id) {
    // The id is stored before the attempt, so a refused gem is remembered too.
    system->unit_memory.gem_phase_memory = id;
    const item_result_t r = unit->equip_gem(id, slot, socket, false);
    play_camp_sound(r.second != 0 ? "se003" : "sc001");
    return r;
}

item_result_t equip_gem_phase_t::unequip() {
    const item_result_t r = unit->unequip_gem(slot, socket);
    play_camp_sound(r.second != 0 ? "se003" : "sc002");
    return r;
}

status_t equip_gem_phase_t::preview(int32_t id) { return preview_gem(*unit, slot, socket, id); }

std::shared_ptr<void> equip_gem_phase_t::detail_panel(const menu_phase_t::item_t* row) {
    const auto* item = dynamic_cast<const item_t*>(row);
    if (!item) return nullptr;
    // Merely pointing at a gem makes it the remembered one, while the removal row leaves the
    // memory alone.
    system->unit_memory.gem_phase_memory = item->id;
    return gem_detail(item->id, unit->gem_level(item->id), party_gem_level(item->id), false,
                      socket_kind == 1 ? slot : 0);
}

}  // namespace ronsel::camp
