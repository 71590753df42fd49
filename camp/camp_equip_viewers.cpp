/*
 * Fills the comment-area panels for items, gems and empty sockets, and draws the two viewers whose
 * buttons bring those panels up. The *_detail_rows functions only lay out text in a
 * comment_item_t; the *_detail functions push that item, and the handle they return keeps the
 * panel shown. In both viewers show() takes a unit, refreshes the pictures and remembers the unit
 * weakly, and on_change() later reads that unit to pick the panel for the focused button. Drawing
 * children are registered weakly, so the members and row structs here own them, and dropping a
 * handle removes the picture. In the equipment viewer, show() and set_zoom() call each other,
 * which works because both set their state before the call.
 */
#include "camp/camp_equip_viewers.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "battle/data/battle_ids.h"
#include "battle/data/bt_text.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/presentation/text_format.h"
#include "battle/data/unit_data.h"
#include "camp/camp_system.h"
#include "foundation/system/safe_format.h"

namespace ronsel::camp {

namespace {

std::string bt_text(int32_t group, int32_t number) { return text_value_to_string(find_bt_text(group, number)); }
std::string bt_text_item(int32_t group, int32_t number, unsigned index) {
    return text_value_to_string(find_bt_text_item(group, number, index));
}

basic_string_t<char> shared_text(const std::string& s) { return basic_string_t<char>(s.c_str()); }

void put_piece(comment_item_t::rows_t& rows, int32_t row, int32_t x, const std::string& text) {
    rows[row].emplace_back(shared_text(text), x);
}

// Two lower-case hex digits in braces, the icon mark-up inside texts: icon 46 becomes "{2e}" and
// 45 becomes "{2d}".
std::string hex_icon(int32_t icon) {
    basic_string_t<char> t;
    string_format(t, "{%02x}", unsigned(icon));
    return text_value_to_string(t);
}

// A float as the default stream writes it.
std::string stream_number(float v) {
    // Default stream formatting drops trailing zeros, so a bonus of 5.0 reads "5" and 2.5 reads
    // "2.5".
    std::ostringstream os;
    os << v;
    return os.str();
}

bool is_gem_id(int32_t id) { return battle::data_id_type(id) == 0x0B; }

// Moves the rows out of the caller's item, which must not be used afterwards. A null result means
// nothing was pushed.
std::shared_ptr<comment_item_t> pushed(bool shown, comment_item_t& item) {
    if (!shown) return nullptr;
    return push_comment(std::move(item));
}

std::shared_ptr<battle::shapes::panel_drawer_t> area_panel(float w, float h, uint32_t colour) {
    auto area = std::make_shared<battle::shapes::panel_drawer_t>(w, h, colour);
    area->drawer::node_t::set_priority(-1);
    return area;
}

// A socket marker: the group keeps its glowing picture.
class socket_marker_t : public drawer::group_t {
public:
    // The group's child list gets a weak reference, so this handle is what keeps the picture alive
    // for as long as the marker itself.
    std::shared_ptr<battle::shapes::image_drawer_t> glow;
};

}  // namespace

// ---- detail panels -------------------------------------------------------------------

bool item_detail_rows(int32_t id, comment_item_t& out) {
    // Id 0 is an empty slot and is not looked up; an id without an equipment record gives no panel
    // either.
    const bt_equip_t* equip = id != 0 ? find_bt_equip(id) : nullptr;
    if (!equip) return false;
    out.gaps.insert(1);
    const std::string name = bt_text(1, id), third = bt_text_item(1, id, 2);
    // The formats are data texts: filled by the restricted formatter only.
    const std::string title = third.empty() ? foundation::safe_format(bt_text(0, 51), {name})
                                            : foundation::safe_format(bt_text(0, 52), {name, third});
    // Elements outside 1..5 have no icon, and the title then stands alone.
    const int32_t element = equip->attack_element;
    put_piece(out.left, 0, 0, element >= 1 && element <= 5 ? hex_icon(element_icon(element)) + title : title);
    put_piece(out.left, 1, 14, bt_text_item(1, id, 1));

    // Bonus lines start at row 4, and the counter advances only when a line is written. An item
    // without status bonuses therefore has its first element line in row 4, with no blank row left
    // for the missing one.
    int32_t row = 4;
    std::string bonuses;
    for (int i = 0; i < 9; ++i)
        if (equip->status[i] != 0.0f) bonuses += bt_text(3, i + 1) + " " + stream_number(equip->status[i]) + "  ";
    if (!bonuses.empty()) put_piece(out.left, row++, 14, bonuses);

    // Reads values[1] to values[5]; index 0 is not used. The sign picks the format text and the
    // number is passed without it, so the wording of the format has to tell a gain from a loss.
    // With power set, 3 on equipment of kind 1 uses text 46, on other kinds text 44, and -3 uses
    // text 47.
    auto element_line = [&](const float* values, bool power) {
        std::string line;
        for (int e = 1; e <= 5; ++e) {
            const float v = values[e];
            if (v == 0.0f) continue;
            int32_t format;
            if (power)
                format = v < 0 ? 47 : (equip->kind == 1 ? 46 : 44);
            else
                format = v < 0 ? (equip->kind == 2 ? 49 : 48) : 45;
            // std::lround alone would take halves away from zero. In the default rounding mode
            // nearbyint settles them first: 2.5 becomes 2 and 3.5 becomes 4, and lround then
            // merely converts to an integer.
            const long amount = std::lround(std::nearbyint(std::fabs(double(v))));  // halves to even
            line += foundation::safe_format(bt_text(0, format), {bt_text(2, e), amount}) + "  ";
        }
        if (!line.empty()) put_piece(out.left, row++, 14, line);
    };
    element_line(equip->offensive, true);
    element_line(equip->defensive, false);

    const int32_t big = equip->big_socket_count(), little = equip->little_socket_count();
    if (big + little > 0) {
        std::string icons;
        for (int32_t i = 0; i < big; ++i) icons += hex_icon(46);
        for (int32_t i = 0; i < little; ++i) icons += hex_icon(45);
        // Each socket moves the start 14 units to the left: two sockets begin at 490, three at
        // 476. The row of icons thus grows leftwards from a fixed right end.
        put_piece(out.right, 0, 7 * (74 - 2 * (big + little)), icons);
    }
    return true;
}

// Rows 0 and 1 hold the title and the heading, the level effects follow from row 2 on the left,
// and the three slot effects stand beside them from row 2. The slot argument is 1..3 for the slot
// to highlight, 0 to grey all three, and any other value, such as the gem viewer's 4, to leave
// them plain.
bool gem_detail_rows(int32_t gem, int32_t unit_level, int32_t party_level, bool viewer, int32_t slot,
                     comment_item_t& out) {
    if (!is_gem_id(gem)) return false;
    out.gaps.insert(1);
    const int32_t kind = battle::data_id_kind(gem);
    const bool jinn = kind == 6, half = kind == 4;
    // A half gem lists five levels in the gem viewer but three elsewhere, and its reached level is
    // capped at 3. At unit level 5 the viewer therefore still greys its levels 4 and 5.
    const int32_t levels = jinn ? 1 : (half ? (viewer ? 5 : 3) : 5);
    const int32_t reached = half ? std::min(unit_level, 3) : unit_level;

    if (viewer && !jinn) {
        const int32_t h = battle::data_id_normalize(gem), f = battle::data_id_kind1_to_kind2(gem);
        // The colour handed to the two-form title is grey when the gem asked about is already the
        // normalized form, and 0 when it is the other one.
        const int64_t colour = gem == h ? 0x808080 : 0;
        put_piece(out.left, 0, 0,
                  foundation::safe_format(bt_text(0, 56), {data_id_icon(h), bt_text(1, h), bt_text_item(1, h, 2),
                                                           (long long)colour, data_id_icon(f), bt_text(1, f),
                                                           bt_text_item(1, f, 2)}));
    } else {
        put_piece(out.left, 0, 0,
                  foundation::safe_format(bt_text(0, 55),
                                          {data_id_icon(gem), bt_text(1, gem), bt_text_item(1, gem, 2)}));
    }
    if (const bt_gem_t* record = find_bt_gem(gem)) {
        const int32_t e = record->group;
        if (e >= 1 && e <= 5) put_piece(out.left, 0, 301, hex_icon(element_icon(e)) + bt_text(2, e) + bt_text(0, 15));
    }

    put_piece(out.left, 1, 14, bt_text(0, 57));
    // For gems that are not half this is true without asking the party, since the hiding rule
    // below uses it for half gems only.
    const bool twin_owned = !half || party_owns(battle::data_id_kind1_to_kind2(gem));
    for (int32_t n = 1; n <= levels; ++n) {
        const int32_t row = 1 + n;
        // Hidden levels are also grey, but the reverse does not hold. For a half gem in the viewer
        // with unit level 2, party level 5 and no twin owned, levels 1 and 2 are plain, level 3 is
        // grey with its effect readable, and levels 4 and 5 show the placeholder text 85.
        const bool hidden = n > party_level || (half && n >= 4 && !twin_owned);
        const std::string prefix = n > reached || hidden ? kGreyMarkup : "";
        if (!jinn) {
            basic_string_t<char> lv;
            string_format(lv, "%sLv%d", prefix.c_str(), n);
            put_piece(out.left, row, 28, text_value_to_string(lv));
        }
        // The level goes into the second-lowest hex digit of the text id, beside the gem's low 16
        // bits: gem 0x0B010100 at level 3 reads text 0x01010130.
        const std::string effect = hidden ? bt_text(0, 85) : bt_text(1, 0x01010000 | (n << 4) | (gem & 0xFFFF));
        put_piece(out.left, row, jinn ? 28 : 63, prefix + effect);
    }

    put_piece(out.right, 1, 273, (slot == 0 ? std::string(kGreyMarkup) : std::string()) + bt_text(0, 58));
    for (int32_t s = 1; s <= 3; ++s) {
        const std::string prefix = slot == 0 ? kGreyMarkup : (s == slot ? kHighlightMarkup : "");
        const int32_t row = 1 + s;
        put_piece(out.right, row, 273, prefix + bt_text(4, s));
        // Uses the reached level, not a listed one, because this column tells what the gem does
        // for the unit now. Gem 0x0B010100 at reached level 2 in slot 3 gives 0x13000123.
        const int32_t effect_id = 0x13000000 | (reached << 4) | s | (gem & 0xFFFF);
        put_piece(out.left, row, 287, prefix + bt_text_item(1, effect_id, 1));
    }
    return true;
}

// Accepts the kind unchecked and always reports rows to show; the viewer passes 1 for a big socket
// and 2 for a little one.
bool socket_detail_rows(int32_t kind, comment_item_t& out) {
    out.gaps.insert(1);
    put_piece(out.left, 0, 0, bt_text(5, kind));
    put_piece(out.left, 1, 14, bt_text_item(5, kind, 1));
    return true;
}

std::shared_ptr<comment_item_t> item_detail(int32_t id) {
    comment_item_t item;
    // The item is passed by reference, so the rows are filled before pushed() moves them,
    // whichever argument is evaluated first.
    return pushed(item_detail_rows(id, item), item);
}

std::shared_ptr<comment_item_t> gem_detail(int32_t gem, int32_t unit_level, int32_t party_level, bool viewer,
                                           int32_t slot) {
    comment_item_t item;
    return pushed(gem_detail_rows(gem, unit_level, party_level, viewer, slot, item), item);
}

std::shared_ptr<comment_item_t> socket_detail(int32_t kind) {
    comment_item_t item;
    return pushed(socket_detail_rows(kind, item), item);
}

// Sets the limit above which gem_detail_rows hides effects: a level that no present unit has
// reached stays unread. Without a party the result is 0, which hides every level.
int32_t party_gem_level(int32_t gem) {
    int32_t best = 0;
    if (std::shared_ptr<user_dat_t> party = user_dat_t::instance())
        for (const std::shared_ptr<unit_dat_t>& u : party->existing_units())
            if (u) best = std::max(best, u->gem_level(gem));
    return best;
}

bool party_owns(int32_t id) {
    std::shared_ptr<user_dat_t> party = user_dat_t::instance();
    return party && party->find_item(id).total > 0;
}

// The advancer list holds the holder weakly and the local handle ends with this call, so attaching
// it to system.owned is what keeps it alive until its time is up.
void detail_holder_t::keep(system_t& system, std::shared_ptr<comment_item_t> detail) {
    auto holder = std::make_shared<detail_holder_t>(std::move(detail));
    system.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(holder));
    suicidable_t::attach_to(system.owned, holder);
}

// Counts running time only, so a halted camp does not use up the delay. With steps of 0.04 s the
// 0.1 s run to 0.06, 0.02 and -0.02, and the panel is let go in the third step.
void detail_holder_t::advance(inputter::state_t& state) {
    if (!state.running) return;
    remaining -= state.elapsed;
    if (remaining > 0.0) return;
    detail.reset();
    suicide();  // may destroy this holder: nothing after it
}

// ---- the equipment viewer ------------------------------------------------------------------

equip_viewer_t::equip_viewer_t(const std::shared_ptr<equip_viewer_t>& self, system_t* system)
    : buttons_node_t(self, system, 0, false),
      font(std::make_shared<battle::shapes::font_t>(17)),
      panel(std::make_shared<drawer::group_t>()),
      panel_pictures(std::make_shared<drawer::group_t>()),
      normal_image(std::make_shared<battle::shapes::image_drawer_t>(kNormalImage)),
      enlarged_image(std::make_shared<battle::shapes::image_drawer_t>(kEnlargedImage)) {
    drawer::node_t::set_priority(kDrawOrder);
    system->draw_root.add(std::static_pointer_cast<drawer::node_t>(self));
    // Scale 0 doubles as the flag that show() tests to run the first layout.
    panel->attributes.scale_x = 0.0;  // not laid out yet
    drawer::node_t::children().add_weak(std::static_pointer_cast<drawer::node_t>(panel));
    panel->children().add_weak(std::static_pointer_cast<drawer::node_t>(panel_pictures));
    panel_pictures->children().add_weak(std::static_pointer_cast<drawer::node_t>(normal_image));
    panel_pictures->children().add_weak(std::static_pointer_cast<drawer::node_t>(enlarged_image));
    enlarged_image->attributes.alpha = 0.0;
}

// Lays the three rows out for the new scale and then refills them through show(). The same scale
// again returns at once, so a repeated call keeps the open detail panel and the buttons.
void equip_viewer_t::set_zoom(float scale) {
    if (panel->attributes.scale_x == double(scale)) return;
    // Must be set before the show() at the end: with the scale still 0, show() would call back
    // into set_zoom() without end.
    panel->attributes.scale_x = panel->attributes.scale_y = scale;
    detail.reset();
    const bool normal = scale < 1.1f;
    normal_image->attributes.alpha = normal ? 1.0 : 0.0;
    enlarged_image->attributes.alpha = normal ? 0.0 : 1.0;
    // The pictures shrink by 1 / 1.4 inside a panel enlarged by 1.4, so the enlarged image appears
    // at its own size while texts, sockets and gems grow.
    panel_pictures->attributes.scale_x = panel_pictures->attributes.scale_y = normal ? 1.0 : kEnlargedPicturesScale;
    row_pitch = normal ? kNormalPitch : kEnlargedPitch;
    for (int k = 0; k < 3; ++k) {
        slot_row_t& row = rows[k];
        // Names lie 21 units above their sockets. At normal pitch the names are at -45, 1 and 47,
        // and the socket rows at -24, 22 and 68.
        const float y = origin_y - 21.0f + float(k) * row_pitch;
        if (!row.row_area) {
            row.row_area = area_panel(kRowAreaWidth, kRowAreaHeight, kAreaColour);
            panel->children().add_weak(std::static_pointer_cast<drawer::node_t>(row.row_area));
        }
        // 77 is half the area's width of 154, so its left edge falls at origin_x - 11, where the
        // name starts. The area is made once and only moved later, while the name text is made
        // anew and stays empty until show() fills it.
        row.row_area->set_center(origin_x - 11.0f + 77.0f, y);
        row.name_text = std::make_shared<battle::shapes::shadowing_text_drawer_t>(font, origin_x - 11.0f, y);
        row.name_text->set_fit(-2, 0);
        panel->children().add_weak(std::static_pointer_cast<drawer::node_t>(row.name_text));
    }
    // Without a living unit only the empty rows are laid out; a later show() fills them.
    if (std::shared_ptr<unit_dat_t> u = unit.lock()) show(*u);
}

void equip_viewer_t::show(unit_dat_t& shown) {
    // The unit is remembered before the first layout, so that the layout's
    // own show finds it.
    unit = std::static_pointer_cast<unit_dat_t>(shown.shared_from_this());
    if (panel->attributes.scale_x == 0.0) {
        // This call ends in a nested show() that finds the scale set and does the whole job, hence
        // the return right after it.
        set_zoom(1.0f);
        return;
    }
    for (int32_t s = 1; s <= 3; ++s) {
        slot_row_t& row = rows[s - 1];
        const float row_y = origin_y + float(s - 1) * row_pitch;
        const int32_t item = shown.equipment(s);
        std::string name;
        if (item == 0) {
            name = bt_text(0, 17);
        } else {
            name = bt_text(1, item);
            if (name.empty()) name = bt_text(0, 12);
        }
        if (row.name_text) row.name_text->set_value(shared_text(name));

        // The panel refers to these weakly, so clearing the vectors takes the previous unit's
        // frames, areas and gems off the screen.
        row.socket_areas.clear();
        row.socket_frames.clear();
        row.gem_pictures.clear();
        const std::pair<int32_t, int32_t> counts = shown.gem_slots(s);
        float x = origin_x;
        auto add_socket = [&](int32_t frame_image) {
            auto frame = std::make_shared<battle::shapes::image_drawer_t>(frame_image, x, row_y);
            auto area = area_panel(kSocketSize, kSocketSize, kAreaColour);
            area->set_center(x, row_y);
            panel->children().add_weak(std::static_pointer_cast<drawer::node_t>(frame));
            panel->children().add_weak(std::static_pointer_cast<drawer::node_t>(area));
            row.socket_frames.push_back(frame);
            row.socket_areas.push_back(area);
            x += socket_pitch;
        };
        // Big sockets come first, and the index in socket_areas is the socket number. on_change()
        // and socket_marker() rely on both.
        for (int32_t i = 0; i < counts.first; ++i) add_socket(kBigSocketFrame);
        for (int32_t i = 0; i < counts.second; ++i) add_socket(kLittleSocketFrame);
        x = origin_x;
        for (int32_t gem : shown.gem_row(s)) {
            if (gem != 0) {
                // Added after the frames, so drawn over them; a socket marker
                // made later is drawn over the gem.
                auto picture = std::make_shared<battle::shapes::image_drawer_t>(gem, x, row_y);
                panel->children().add_weak(std::static_pointer_cast<drawer::node_t>(picture));
                row.gem_pictures.push_back(picture);
            }
            // Advances past empty sockets too, so that a gem stays over its own frame: the gem at
            // index 2 is drawn at x = -41 + 38 = -3.
            x += socket_pitch;
        }
    }
    make_buttons();
}

// Replaces all earlier buttons, and has to run after the areas are rebuilt because each button is
// made over one of them. With two sockets in slot 1 the (slot, socket) pairs begin (1, -1), (1,
// 0), (1, 1), (2, -1).
std::vector<std::shared_ptr<equip_viewer_t::button_t>> equip_viewer_t::make_buttons() {
    buttons.clear();
    for (int32_t s = 1; s <= 3; ++s) {
        slot_row_t& row = rows[s - 1];
        if (row.row_area) buttons.push_back(pre_shared_make<button_t>(system, *panel, row.row_area, unit, s, -1));
        for (size_t i = 0; i < row.socket_areas.size(); ++i)
            if (row.socket_areas[i])
                buttons.push_back(
                    pre_shared_make<button_t>(system, *panel, row.socket_areas[i], unit, s, int32_t(i)));
    }
    for (const std::shared_ptr<button_t>& b : buttons) add_button(b);
    enable_token = enable();
    return buttons;
}

// Callers share one marker per socket: while somebody holds it the same group is returned, and
// once the last handle goes it leaves the panel and the next call makes a new one. The range check
// comes before the map access, so no entries arise for sockets that do not exist.
std::shared_ptr<drawer::group_t> equip_viewer_t::socket_marker(int32_t slot, int32_t socket) {
    if (slot < 1 || slot > 3 || socket < 0) return nullptr;
    slot_row_t& row = rows[slot - 1];
    if (size_t(socket) >= row.socket_areas.size()) return nullptr;
    if (std::shared_ptr<drawer::group_t> live = row.markers[socket].lock()) return live;
    auto marker = std::make_shared<socket_marker_t>();
    // Repeats the placing done in show(): socket 2 of slot 3 at normal pitch lies at x = -3, y =
    // 68.
    marker->attributes.x = double(float(socket) * socket_pitch + origin_x);
    marker->attributes.y = double(float(slot - 1) * row_pitch + origin_y);
    auto glow = std::make_shared<battle::shapes::image_drawer_t>(kMarkerImage);
    glow->attributes.scale_x = glow->attributes.scale_y = 0.2;
    glow->attributes.blend_index = 2;  // additive
    marker->glow = glow;
    marker->children().add_weak(std::static_pointer_cast<drawer::node_t>(glow));
    panel->children().add_weak(std::static_pointer_cast<drawer::node_t>(marker));
    row.markers[socket] = marker;
    return marker;
}

// Going straight from one button to another replaces the panel by assignment; the short delay of
// detail_holder_t applies when no panel is found for the new focus.
void equip_viewer_t::on_change(const std::shared_ptr<ronsel::button_t>& focused_button) {
    auto* b = dynamic_cast<button_t*>(focused_button.get());
    std::shared_ptr<unit_dat_t> u = b ? b->unit.lock() : nullptr;
    if (b && u) {
        const std::pair<int32_t, int32_t> counts = u->gem_slots(b->slot);
        const std::vector<int32_t>& sockets = u->gem_row(b->slot);
        if (b->socket < 0) {
            detail = item_detail(u->equipment(b->slot));
            return;
        }
        if (size_t(b->socket) < sockets.size()) {
            const int32_t gem = sockets[size_t(b->socket)];
            const bool big = b->socket < counts.first;
            if (gem != 0) {
                // A gem in a little socket is passed slot 0, which greys all the slot effects.
                // With counts {1, 2} in slot 2, socket 0 highlights slot 2, while sockets 1 and 2
                // highlight none.
                detail = gem_detail(gem, u->gem_level(gem), party_gem_level(gem), false, big ? b->slot : 0);
                return;
            }
            if (b->socket < counts.first + counts.second) {
                detail = socket_detail(big ? 1 : 2);
                return;
            }
        }
    }
    // Off every button: the last panel stays a moment.
    if (detail) detail_holder_t::keep(*system, std::move(detail));
    detail.reset();
}

// ---- the gem viewer -------------------------------------------------------------------------

gem_gauge_t gem_gauge(double e, double lo, double hi) {
    // Full at the top level (hi is 0) or once e reaches hi, but only for e above 0, so a gem
    // without experience never shows a full gauge there. A positive e gets to the last line only
    // with lo < e < hi, which leaves a real span: 150 between 100 and 200 is half full.
    if (e > 0.0 && (hi <= 0.0 || e >= hi)) return {0.0, 1.0, 1.0};
    if (e <= lo || lo > hi) return {0.0, 1.0, 0.0};
    return {lo, hi, e};
}

// Builds the fifteen rows once, 24 units apart from y = -154 to 182; show() later changes only
// their level numbers and gauges. Row 0 stands for gem 0x0B010100 and row 14 for 0x0B010F00.
gem_viewer_t::gem_viewer_t(const std::shared_ptr<gem_viewer_t>& self, system_t* system)
    : buttons_node_t(self, system, 0, false),
      font(std::make_shared<battle::shapes::font_t>(17)),
      panel_picture(std::make_shared<battle::shapes::image_drawer_t>(kPanelImage)) {
    system->draw_root.add(std::static_pointer_cast<drawer::node_t>(self));
    drawer::node_t::children().add_weak(std::static_pointer_cast<drawer::node_t>(panel_picture));
    auto add = [this](const std::shared_ptr<drawer::node_t>& node) { drawer::node_t::children().add_weak(node); };
    for (int32_t i = 0; i < kRows; ++i) {
        const float y = -154.0f + 24.0f * float(i);
        gem_row_t row;
        row.row_area = area_panel(190, 22, kAreaColour);
        row.row_area->set_center(1.0f, y);
        row.lv_text = std::make_shared<battle::shapes::shadowing_text_drawer_t>(font, -41.0f, y + 6.0f);
        row.lv_text->set_fit(-2, 3);
        row.lv_text->set_value(basic_string_t<char>("Lv"));
        row.level_text = std::make_shared<battle::shapes::shadowing_text_drawer_t>(font, -9.0f, y + 6.0f);
        row.level_text->set_fit(2, 3);
        row.gauge = std::make_shared<battle::shapes::image_gauge_drawer_t>(kGaugeImage, 48.0f, y);
        row.gauge->set_direction(battle::shapes::dir::right);
        row.gauge->set_limitted_value(0.0, 0.0, 1.0);
        add(row.row_area);
        add(row.lv_text);
        add(row.level_text);
        add(row.gauge);
        row.button = add_button(std::make_shared<button_t>(
            std::static_pointer_cast<shape::has_inside_t>(row.row_area), row_gem(i)));
        rows.push_back(std::move(row));
    }
    enable_token = enable();
}

// Levels and gauges are read at the time of the call, so a change in the unit's gems needs another
// show(). The open detail is dropped because it may describe the previous unit.
void gem_viewer_t::show(unit_dat_t& shown) {
    for (gem_row_t& row : rows) {
        const int32_t g = row.button->gem;
        basic_string_t<char> level;
        string_format(level, "%d", shown.gem_level(g));
        row.level_text->set_value(level);
        const std::pair<double, double> range = shown.gem_exp_range(g);
        const gem_gauge_t gauge = gem_gauge(shown.gem_exp(g), range.first, range.second);
        row.gauge->set_limitted_value(gauge.value, gauge.minimum, gauge.maximum);
    }
    unit = std::static_pointer_cast<unit_dat_t>(shown.shared_from_this());
    detail.reset();
}

// Unlike the equipment viewer, this one lets the panel go at once when the focus leaves the rows.
void gem_viewer_t::on_change(const std::shared_ptr<ronsel::button_t>& focused_button) {
    auto* b = dynamic_cast<button_t*>(focused_button.get());
    std::shared_ptr<unit_dat_t> u = unit.lock();
    if (!b || !u) {
        detail.reset();
        return;
    }
    int32_t g = b->gem;
    // Kind 6 goes on with its own id. For the rest the panel is about the full form if the party
    // owns one, otherwise about the normalized form, and the levels are then looked up for the
    // form chosen.
    if (battle::data_id_kind(g) != 6) {
        const int32_t full = battle::data_id_kind1_to_kind2(g);
        g = party_owns(full) ? full : battle::data_id_normalize(g);
    }
    detail = gem_detail(g, u->gem_level(g), party_gem_level(g), true, 4);
}

}  // namespace ronsel::camp
