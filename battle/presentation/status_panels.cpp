/*
 * Builds and refreshes three kinds of unit status panel: a large one with a face, a small one with
 * gauge, element and ordinal, and a compact one with two rows of vitals. A constructor makes the
 * parts from fixed cell ids and positions and ends with on_unit_changed(), which reads the unit
 * through a weak getter and must be called again whenever its values change. If the getter has
 * gone, the panel keeps what it last showed. The panel's members own the parts, while its child
 * list holds them weakly, so replacing a member also takes the old part off the panel. The compact
 * panel also fits its name beside the level when drawn.
 */
#include "battle/presentation/status_panels.h"

#include <cmath>
#include <map>

#include "battle/data/bt_text.h"
#include "battle/presentation/image_cell_source.h"
#include "battle/presentation/text_format.h"
#include "rlib/core.h"

namespace ronsel {

namespace {

using battle::shapes::image_drawer_t;
using battle::shapes::image_gauge_drawer_t;
using battle::shapes::image_number_drawer_t;
using battle::shapes::text_drawer_t;
namespace dir = battle::shapes::dir;

constexpr int32_t kFitLeft = -2, kFitRight = 2, kFitCentre = 0;

// An id base plus an element of 1..5; the base alone for any other element.
int32_t element_id(int32_t base, int32_t element) { return base + (element >= 1 && element <= 5 ? element : 0); }

// A core without a drawer root is accepted: the panel is then built but not entered for drawing.
void add_to_core(core::core_t& core, const std::shared_ptr<drawer::base_node_t>& node) {
    if (core.drawer_root) core.drawer_root->add(node);
}

std::shared_ptr<image_drawer_t> unrounded_image(int32_t id, float x = 0.0f, float y = 0.0f) {
    auto d = std::make_shared<image_drawer_t>(id, x, y);
    d->set_round(0);
    return d;
}

// The maximum of 1.0 only stands until on_unit_changed() sets the unit's own.
std::shared_ptr<image_gauge_drawer_t> gauge_from_right(int32_t id, float x = 0.0f, float y = 0.0f) {
    auto g = std::make_shared<image_gauge_drawer_t>(id, x, y);
    g->set_round(0);
    g->set_direction(dir::left);
    g->set_maximum(1.0);
    return g;
}

std::shared_ptr<image_number_drawer_t> number(int32_t digits, float x, float y, int32_t fit_x) {
    auto n = std::make_shared<image_number_drawer_t>(digits, x, y);
    n->set_round(0);
    n->set_fit(fit_x, 3);
    return n;
}

template <class D>
void paint(D& d, uint32_t argb) {
    const auto c = battle::shapes::unpack_argb(argb);
    d.set_color(c.r, c.g, c.b, c.a);
}

}  // namespace

// The limit itself counts as low: 25 of 100 is low, 26 is not. A maximum of 0 gives an infinite or
// undefined ratio and is not low, so a unit without known maxima is not shown in the warning
// colour.
bool vital_is_low(float current, float maximum) {
    const double ratio = double(current) / double(maximum);
    return std::isfinite(ratio) && ratio <= 0.25;
}

// Cuts the fraction off toward zero (37.9 shows 37) and keeps the result within the minimum and
// the int32 range. NaN and infinities show 0, or the minimum if that is above 0.
int32_t shown_vital(float value, int32_t minimum) {
    if (!std::isfinite(value)) return minimum > 0 ? minimum : 0;
    const double t = std::trunc(double(value));
    // Compared as double, which holds both int32 limits exactly; the cast below is reached only by
    // values that fit, since casting others is undefined.
    if (t <= double(minimum)) return minimum;
    if (t >= 2147483647.0) return 2147483647;
    return int32_t(t);
}

// ---- faced status ----------------------------------------------------------------

faced_status_t::faced_status_t(const std::shared_ptr<faced_status_t>& self, core::core_t& core, int32_t race_id,
                               int32_t element, std::weak_ptr<faced_unit_getter_t> getter_)
    : getter(std::move(getter_)) {
    // Needs the pointer to itself while still under construction, which is why panels are made
    // through pre_shared_make.
    add_to_core(core, self);
    set_priority(kPriority);
    background = unrounded_image(1010 + state);
    // A race id outside 1..9999 falls back to the base cell: race 37 takes cell 10037, race 0
    // takes 10000.
    face_image = unrounded_image(race_id >= 1 && race_id <= 9999 ? 10000 + race_id : 10000);
    // Element 3 takes cell 1143; 0 or 6 takes the base cell 1140.
    element_image = unrounded_image(element_id(1140, element), -58, -12);
    hp_frame = unrounded_image(1015, -72, 24);
    mp_frame = unrounded_image(1016, 11, 24);
    hp_gauge = gauge_from_right(1013, -72, 24);
    mp_gauge = gauge_from_right(1014, 11, 24);
    level_number = number(100, 56, 0, kFitCentre);
    hp_number = number(80, -27, 20, kFitRight);
    hp_number->set_suffix(90);
    mp_number = number(80, 48, 20, kFitRight);
    mp_number->set_suffix(90);
    max_hp_number = number(60, 2, 20, kFitRight);
    max_mp_number = number(40, 70, 20, kFitRight);
    for (const std::shared_ptr<drawer::node_t>& child :
         std::initializer_list<std::shared_ptr<drawer::node_t>>{background, face_image, element_image, hp_frame,
                                                               mp_frame, hp_gauge, mp_gauge, level_number, hp_number,
                                                               max_hp_number, mp_number, max_mp_number})
        children().add_weak(child);
    on_unit_changed();
}

void faced_status_t::on_unit_changed() {
    std::shared_ptr<faced_unit_getter_t> unit = getter.lock();
    if (!unit) return;
    // The first mark wins when both are set; a unit with only the second gets state 2 and
    // background cell 1012.
    const int32_t next = unit->first_mark() ? 1 : unit->second_mark() ? 2 : 0;
    if (next != state) {
        state = next;
        background = std::make_shared<image_drawer_t>(1010 + state);
        children().add_weak(background);
        background->set_priority(-1);  // under the other children
    }
    level_number->set_value(uint32_t(shown_vital(float(unit->level()))));
    float now[2] = {0.0f, 0.0f};
    unit->vitals(now);
    // Missing maxima count as 0, which keeps the numbers white and shows 0 or the least shown
    // value as the maximum.
    const float* most = unit->max_vitals();
    const float max_hp = most ? most[0] : 0.0f, max_mp = most ? most[1] : 0.0f;
    // One colour serves both the current and the maximum number, so a low vital changes the pair
    // together.
    const uint32_t hp_color = vital_is_low(now[0], max_hp) ? kVitalLowColor : 0xFFFFFFFFu;
    const uint32_t mp_color = vital_is_low(now[1], max_mp) ? kVitalLowColor : 0xFFFFFFFFu;
    max_hp_number->set_value(uint32_t(shown_vital(max_hp)));
    max_mp_number->set_value(uint32_t(shown_vital(max_mp)));
    hp_number->set_value(uint32_t(shown_vital(now[0])));
    mp_number->set_value(uint32_t(shown_vital(now[1])));
    paint(*max_hp_number, hp_color);
    paint(*hp_number, hp_color);
    paint(*max_mp_number, mp_color);
    paint(*mp_number, mp_color);
    hp_gauge->set_maximum(max_hp).set_value(now[0]);
    mp_gauge->set_maximum(max_mp).set_value(now[1]);
    // Less than 1 HP counts as dead here, so 0.6 dims the panel just as 0 does; healing back to 1
    // or more restores it on the next call.
    attributes.brightness = now[0] >= 1.0f ? 1.0 : 0.5;  // a dead unit's panel is dimmed
}

// Upper edge of the background, summed from the panel's position, the background's own and its
// corner. NaN means there is no background cell to measure; callers must test for it, as
// comparisons with NaN are false.
double faced_status_t::top() const {
    if (!background || !background->cell()) return std::nan("");
    return attributes.y + background->attributes.y + double(background->corner_rect().top);
}

std::shared_ptr<faced_status_t> make_faced_status(core::core_t& core, int32_t race_id, int32_t element,
                                                  std::weak_ptr<faced_unit_getter_t> getter) {
    return pre_shared_make<faced_status_t>(core, race_id, element, std::move(getter));
}

// ---- foot status -----------------------------------------------------------------

foot_status_t::foot_status_t(const std::shared_ptr<foot_status_t>& self, core::core_t& core, int32_t race_id,
                             int32_t side, std::weak_ptr<foot_unit_getter_t> getter_)
    : getter(std::move(getter_)), frame_record(find_bt_image_cell(kFrame)) {
    // Units of side 1, and all units if the frame cell is missing, get only the element and
    // ordinal icons: frame, gauge and name stay null, so later code tests them before use.
    has_gauge = side != 1 && frame_record;
    // Forces the first layout even if element and ordinal equal their starting values.
    dirty = 1;
    add_to_core(core, self);
    if (has_gauge) {
        auto font = std::make_shared<battle::shapes::font_t>(12, 2);
        font->set_minimum_size(11);
        frame = std::make_shared<image_drawer_t>(frame_record);
        frame->set_round(0);
        hp_gauge = gauge_from_right(kGauge);
        name_text = std::make_shared<battle::shapes::bordering_text_drawer_t>(font, 0.0f, 20.0f);
        name_text->set_fit(0, 0);
        // Set once, as the race id is not kept: a unit that changes race needs a new panel.
        name_text->set_value(find_bt_text(1, race_id));
        children().add_weak(frame);
        children().add_weak(hp_gauge);
        children().add_weak(name_text);
    }
    on_unit_changed();
}

void foot_status_t::on_unit_changed() {
    std::shared_ptr<foot_unit_getter_t> unit = getter.lock();
    if (!unit) return;
    if (hp_gauge) {
        float now[2] = {0.0f, 0.0f};
        unit->vitals(now);
        const float* most = unit->max_vitals();
        hp_gauge->set_maximum(most ? most[0] : 0.0f).set_value(now[0]);
    }
    const int32_t e = unit->element();
    // The icon is rebuilt only on a change. Element 0 shows none and gives up its place in the
    // row, while another value outside 1..5 shows the base cell.
    if (e != last_element) {
        last_element = e;
        dirty = 1;
        element_image.reset();
        if (e != 0) {
            element_image = unrounded_image(element_id(kElements, e));
            children().add_weak(element_image);
        }
    }
    const int32_t n = unit->ordinal();
    if (n != last_ordinal) {
        last_ordinal = n;
        dirty = 1;
        ordinal_group.reset();
        ordinal_image.reset();
        // Ordinal n uses cell n + 1, so ordinal 1 takes cell 2; the upper bound keeps that sum
        // from overflowing.
        if (n >= 1 && n < INT32_MAX) {
            // lay_out() moves the group while the enlarged image keeps its own place inside it.
            // Both need a member to own them, as the child lists do not.
            ordinal_group = std::make_shared<drawer::group_t>();
            children().add_weak(ordinal_group);
            ordinal_image = unrounded_image(n + 1);
            ordinal_image->set_scale(1.25f, 1.25f);
            ordinal_group->children().add_weak(ordinal_image);
        }
    }
    // Vitals alone do not move anything, so the row is laid out again only after an icon came or
    // went or changed.
    if (dirty) {
        dirty = 0;
        lay_out();
    }
}

// Sets gauge, element and ordinal side by side, centred on 0. With widths of 60, 20 and 20 the row
// starts at -50: the frame stands at -50, the icons at the middle of their slots, 20 and 40, and
// the row ends at 50. A missing part has width 0, and the rest closes up. The name is not moved.
void foot_status_t::lay_out() {
    float d = 0.0f;
    if (frame && frame_record) {
        const float width = frame_record->right - frame_record->left;
        // The frame takes its offset plus its width, or half the width if the offset is NaN: a
        // cell 80 wide counts 78 with an offset of -2 and 40 with NaN.
        d = std::isnan(frame_record->x_offset) ? width / 2 : frame_record->x_offset + width;
    }
    const float e = element_image ? kIconWidth : 0.0f;
    const float f = ordinal_image ? kIconWidth : 0.0f;
    float x = -(e + d + f) / 2;
    // Beside a gauge the icons are raised by 3; on their own they sit on the panel's origin.
    const float y = has_gauge ? -3.0f : 0.0f;
    if (hp_gauge) hp_gauge->attributes.x = x;
    if (frame) frame->attributes.x = x;
    x += d;
    if (element_image) element_image->attributes.x = x + e / 2, element_image->attributes.y = y;
    x += e;
    if (ordinal_group) ordinal_group->attributes.x = x + f / 2, ordinal_group->attributes.y = y;
}

std::shared_ptr<foot_status_t> make_foot_status(core::core_t& core, int32_t race_id, int32_t side,
                                                std::weak_ptr<foot_unit_getter_t> getter) {
    return pre_shared_make<foot_status_t>(core, race_id, side, std::move(getter));
}

// ---- mini status ------------------------------------------------------------------

namespace {

// The name font of the mini panels of one core (or of those without one):
// made with the large font's face and size while none of them lives.
std::shared_ptr<battle::shapes::font_t> shared_name_font(core::core_t* core) {
    static std::map<core::core_t*, std::weak_ptr<battle::shapes::font_t>> fonts;
    // Dropped first so that the map does not collect entries of cores whose panels have gone.
    std::erase_if(fonts, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<battle::shapes::font_t>& slot = fonts[core];
    std::shared_ptr<battle::shapes::font_t> font = slot.lock();
    if (!font) {
        font = std::make_shared<battle::shapes::font_t>(15, 2);
        // The map holds the font weakly and the panels own it. Once the last of them goes, a size
        // lowered by draw() goes too, and the next panel starts at 15 again.
        slot = font;
    }
    return font;
}

}  // namespace

// The core may be null; the panel then enters no draw list by itself and flash() does nothing. It
// is kept as a plain pointer, so a core that is given must outlive the panel's use of it.
mini_status_t::mini_status_t(const std::shared_ptr<mini_status_t>& self, core::core_t* core_, int32_t race_id,
                             std::weak_ptr<mini_unit_getter_t> getter_)
    : core(core_),
      getter(std::move(getter_)),
      large_font(std::make_shared<battle::shapes::font_t>(15, 2)),
      small_font(std::make_shared<battle::shapes::font_t>(12, 2)),
      name_font(shared_name_font(core_)) {
    if (core) add_to_core(*core, self);
    set_priority(kPriority);
    // The child list holds the text weakly, so each caller has to store the returned pointer or
    // the text is gone at once.
    auto text = [&](const std::shared_ptr<battle::shapes::font_t>& font, float x, float y, int32_t fit_x) {
        auto t = std::make_shared<text_drawer_t>(font, x, y);
        t->set_fit(fit_x, 3);
        children().add_weak(t);
        return t;
    };
    background = unrounded_image(kBackground);
    children().add_weak(background);
    name_text = text(name_font, -24, -17, kFitLeft);
    name_text->set_value(find_bt_text(1, race_id));
    level_text = text(small_font, 39, -17, kFitRight);
    // Row i shows vital i: row 0 stands at y 1 with gauge cell 2051, row 1 at y 23 with cell 2052.
    for (int i = 0; i < 2; ++i) {
        row_t& row = rows[i];
        const float y = float(1 + 22 * i);
        row.label = text(large_font, -38, y + 4, kFitLeft);
        row.label->set_value(i == 0 ? "T" : "R");
        row.slash = text(small_font, 8.51f, y, kFitRight);
        row.slash->set_value("/");
        row.current_text = text(small_font, 3, y, kFitRight);
        row.maximum_text = text(small_font, 39, y, kFitRight);
        row.gauge = gauge_from_right(2051 + i, 8, y + 4.5f);
        children().add_weak(row.gauge);
    }
    on_unit_changed();
}

void mini_status_t::on_unit_changed() {
    std::shared_ptr<mini_unit_getter_t> unit = getter.lock();
    if (!unit) return;
    // Made anew on each call, changed or not; assigning the member frees the previous image.
    element_image = unrounded_image(element_id(kElements, unit->element()), -33, -23);
    children().add_weak(element_image);
    basic_string_t<char> s;
    level_text->set_value(string_format(s, "Lv%d", unit->level()));
    float now[2] = {0.0f, 0.0f};
    unit->vitals(now);
    const float* most = unit->max_vitals();
    for (int i = 0; i < 2; ++i) {
        row_t& row = rows[i];
        const float maximum = most ? most[i] : 0.0f;
        const bool low = vital_is_low(now[i], maximum);
        // Low vitals turn both numbers orange; full green and blue bring them back to white.
        for (auto* t : {row.maximum_text.get(), row.current_text.get()})
            t->set_color(1.0f, low ? 128.0f / 255.0f : 1.0f, low ? 0.0f : 1.0f, 1.0f);
        basic_string_t<char> m, c;
        // With INT32_MIN as minimum a negative vital keeps its sign, so -3.7 shows -3. The other
        // panels turn theirs into unsigned numbers and cannot do this.
        row.maximum_text->set_value(string_format(m, "%d", shown_vital(maximum, INT32_MIN)));
        row.current_text->set_value(string_format(c, "%d", shown_vital(now[i], INT32_MIN)));
        row.gauge->set_maximum(maximum).set_value(now[i]);
    }
}

// Fits the name before the children are drawn: the shared font shrinks until the name, plus a gap,
// ends left of the level text.
void mini_status_t::draw(drawer::draw_context_t& context) {
    const drawer::attributes_t& record = context.attributes();
    const std::string_view name = name_text->text.view(), level = level_text->text.view();
    // Fitted once for a name, a level, a scale and a size of the shared font
    // (which another panel's name may have lowered since).
    if (record.scale_y == fitted_scale && name == fitted_name && level == fitted_level &&
        name_font->base_size == fitted_size)
        return;
    fitted_name = name;
    fitted_level = level;
    fitted_scale = record.scale_y;
    // Each round lays both texts out again, because their edges are those of the last layout. With
    // the name ending at 10, a gap of 2 and the level starting at 11, 12 > 11 takes one more size
    // off. The size is only ever lowered, for all panels sharing the font, so their names stay
    // alike.
    while (name_font->base_size > kLeastNameSize && name_text->layout(record) && level_text->layout(record) &&
           name_text->inside_right + kNameGap * float(record.scale_x) > level_text->inside_left)
        --name_font->base_size;
    // When the least size ends the loop, the last layout was still made one size larger, so the
    // name is laid out once more.
    name_text->layout(record);
    fitted_size = name_font->base_size;
}

// Each call adds a flash of its own with a copy of the panel's attributes, so a panel that moves
// afterwards does not take the flash along. The advancer list holds it weakly; the core's owner
// list keeps it alive after this call.
void mini_status_t::flash() {
    if (!core) return;
    auto flash = std::make_shared<flash_t>(*core, attributes);
    if (core->drawer_root) core->drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(flash));
    core->advancers.add_weak(std::static_pointer_cast<advancer::node_t>(flash));
    suicidable_t::attach(core->owned, flash);
}

mini_status_t::flash_t::flash_t(core::core_t&, const drawer::attributes_t& panel_attributes)
    : drawer::node_t(kPriority), panel(std::make_shared<battle::shapes::panel_drawer_t>(88.0f, 70.0f)) {
    attributes = panel_attributes;
    children().add_weak(panel);
    panel->set_round(0);
    // Same alpha as advance() gives at time 0, so a flash drawn before its first advance does not
    // jump.
    panel->attributes.alpha = 0.5;
    panel->attributes.blend_index = 2;  // additive
}

void mini_status_t::flash_t::advance(inputter::state_t& state) {
    if (!state.running) return;
    // Time runs to 1 in 0.5 s. After 0.25 s it is 0.5, with the alpha down to 0.25 and the scale
    // up to 1.125.
    time += 2.0 * state.elapsed;
    if (time < 1.0) {
        panel->attributes.alpha = (1.0 - time) * 0.5;
        panel->attributes.scale_x = panel->attributes.scale_y = float(1.0 + 0.25 * time);
        return;
    }
    // Leaving the owner list may end this node (the walk holds it until the
    // call returns): nothing after it.
    suicide();
}

// Unlike the other two makers it takes the core as a pointer, since this panel can also be made
// without one.
std::shared_ptr<mini_status_t> make_mini_status(core::core_t* core, int32_t race_id,
                                                std::weak_ptr<mini_unit_getter_t> getter) {
    return pre_shared_make<mini_status_t>(core, race_id, std::move(getter));
}

}  // namespace ronsel
