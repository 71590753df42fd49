/*
 * Builds and refreshes the panels and pictures of the camp's main screen. Each viewer joins the
 * system's drawing root in its constructor, and the nodes below it are linked weakly, so the
 * viewer's own members keep them alive. A call to show() pushes new data into existing texts,
 * except that the name viewer makes a new image. The carousel alone works over time: show() only
 * sets targets, and advance() then moves the pictures towards them. Its unit order and its hit
 * rectangles share one index, so both must stay the same length.
 */
#include "camp/camp_viewers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "battle/data/bt_text.h"
#include "battle/data/master_tables.h"
#include "battle/presentation/text_format.h"
#include "battle/data/unit_data.h"
#include "camp/camp_selectors.h"
#include "camp/camp_system.h"
#include "rlib/screen.h"
#include "shell/shell_state.h"

namespace ronsel::camp {

namespace {

// The size of a full-scale hit rectangle only; the drawn picture takes its size from the sprite
// and lay_out().
constexpr double kPictureWidth = 80.0, kPictureHeight = 160.0;
constexpr double kStepSeconds = 1.0 / 30.0;
// Easing alone only creeps up on the target, so this distance ends a turn. Each full step leaves
// 5/6 of the way: from 0.25 turns it takes about 43 steps, some 1.4 seconds, to get this near.
constexpr double kSnapTurns = 0.0001;

// The signed way from place to target in turns, in [-0.5, 0.5).
double turn_difference(double place, double target) {
    // Both ends are wrapped first, then their difference, so that the seam at half a turn does not
    // matter: from 0.4 to 0.75 the target becomes -0.25, the difference -0.65, and the result
    // 0.35.
    return wrap_into(wrap_into(target, -0.5, 0.5) - wrap_into(place, -0.5, 0.5), -0.5, 0.5);
}

// A double held to the int range; no number gives 0.
int32_t held_to_int(double v) {
    // NaN fails both comparisons and gives 0, while the infinities go to the matching limit. The
    // limits are tested before the cast because converting an out-of-range double to int is
    // undefined.
    if (!std::isfinite(v)) return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
    if (v >= double(INT32_MAX)) return INT32_MAX;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(v);
}

// The format must consume exactly one int; a literal percent sign is written as %%.
basic_string_t<char> formatted_int(const char* format, int32_t v) {
    basic_string_t<char> text;
    string_format(text, format, v);
    return text;
}

}  // namespace

// ---- the carousel -----------------------------------------------------------------

carousel_layout_t carousel_layout(double place) {
    // One turn maps to [-1, 1) with 0 in front. The power 0.8 enlarges small values, which spreads
    // the units near the front: place 0.25 gives b = 0.5 and c = 0.574, so the unit already stands
    // slightly behind the middle (h about -46). The sign is put back by copysign because pow of a
    // negative base with a fractional exponent is NaN.
    const double b = wrap_into(place * 2.0, -1.0, 1.0);
    const double c = std::copysign(std::pow(std::fabs(b), 0.8), b);
    const double e = c * std::numbers::pi + std::numbers::pi / 2.0;
    carousel_layout_t out;
    // Place 0 gives the angle pi/2, hence x = 0, h = 200, y = 90 and scale 1. Place 0.5 gives
    // -pi/2, hence h = -200, y = -90 and scale 0.6.
    out.x = 200.0 * std::cos(e);
    out.h = 200.0 * std::sin(e);
    out.y = 0.45 * out.h;
    out.scale = (out.h + 200.0) / 400.0 * 0.4 + 0.6;
    return out;
}

double carousel_step(double place, double target, int32_t direction, double elapsed) {
    // A long frame is cut into steps of at most 1/30 second, each covering at most 1/6 of the
    // remaining way. Taken in one piece, 0.4 seconds would move by twice the distance and
    // overshoot.
    for (double t = elapsed; t > 0.0; t -= kStepSeconds) {
        double d = turn_difference(place, target);
        // A forced direction takes the long way round when the short one has the wrong sign. From
        // 0 to 0.25 with direction 1, d becomes -0.75 and the first full step ends at -0.125. As
        // no step crosses the target, the sign holds until the snap.
        if (direction >= 1 && d > 0.0) d -= 1.0;
        if (direction < 0 && d < 0.0) d += 1.0;
        place += std::min(t, kStepSeconds) * d * 5.0;
        if (std::fabs(turn_difference(place, target)) < kSnapTurns) return wrap_into(target, -0.5, 0.5);
    }
    // The place may lie outside [-0.5, 0.5) in mid-turn; the layout and the difference wrap it
    // themselves.
    return place;
}

std::shared_ptr<shape::sprite_drawer_t> make_standing_picture(const unit_dat_t& unit) {
    const int32_t n = unit.picture_id();
    if (n == 0) return nullptr;
    basic_string_t<char> path;
    // A negative number loads the same picture as its positive one: -12 and 12 both give ch012. It
    // is negated in 64 bits because -INT32_MIN does not fit an int32_t.
    string_format(path, "unit\\ch%03u", unsigned(n < 0 ? -int64_t(n) : int64_t(n)));
    auto picture = std::make_shared<shape::sprite_drawer_t>(path.c_str(), "STAND_01", false, 1.0f);
    return picture;
}

void window_to_virtual(float window_x, float window_y, float& x, float& y) {
    const win::RECT v = current_screen_layout().viewport;
    const double cx = double(v.left + (v.right - v.left) / 2), cy = double(v.top + (v.bottom - v.top) / 2);
    double scale = shell::shell_state().view_scale;
    // Written as a negated test so that NaN is caught as well as zero and negative scales; all of
    // them count as 1 and the division stays valid.
    if (!(scale > 0.0)) scale = 1.0;
    // With a viewport of 1280 x 720 at the origin and scale 2, the point (840, 260) becomes (100,
    // -50).
    x = float((double(window_x) - cx) / scale);
    y = float((double(window_y) - cy) / scale);
}

char_viewer_t::unit_t::unit_t(char_viewer_t& viewer, std::shared_ptr<unit_dat_t> unit_,
                              std::shared_ptr<shape::sprite_drawer_t> picture_)
    : unit(std::move(unit_)), picture(std::move(picture_)) {
    // Kept beside the unit because index_of() finds entries by race id, not by address.
    race = unit->race_id();
    shadow = std::make_shared<shape::named_image_drawer_t>("shadow");
    shadow->set_priority(INT32_MIN + 1);  // first among its siblings
    shadow->attributes.blend_index = 3;
    (void)viewer;
}

void char_viewer_t::unit_t::lay_out() {
    const carousel_layout_t l = carousel_layout(place);
    attributes.x = l.x;
    attributes.y = l.y;
    // The picture runs from scale 0.6 in front to 0.36 at the back. The shadow shrinks by the same
    // factor but stays twice as wide as high in scale.
    picture->attributes.scale_x = picture->attributes.scale_y = 0.6 * l.scale;
    shadow->attributes.scale_x = 4.0 * l.scale;
    shadow->attributes.scale_y = 2.0 * l.scale;
    // The depth serves as priority, cut to a whole number, so small moves often leave it unchanged
    // and cost no sorting.
    const int32_t priority = held_to_int(l.h);
    // A new priority re-sorts the siblings: front units draw over back ones.
    if (priority != drawer::node_t::priority()) drawer::node_t::set_priority(priority);
}

char_viewer_t::char_viewer_t(const std::shared_ptr<char_viewer_t>& self, system_t* system_, unit_dat_t& unit,
                             const std::vector<std::shared_ptr<unit_dat_t>>& list)
    : enable_pre_shared_from_this(self), system(system_) {
    system->draw_root.add(std::static_pointer_cast<drawer::node_t>(self));
    system->advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    // Entries without a picture are skipped, so the units here can be fewer than the list, and
    // indexes into the two must not be mixed.
    for (const std::shared_ptr<unit_dat_t>& u : list) {
        std::shared_ptr<shape::sprite_drawer_t> picture = u ? make_standing_picture(*u) : nullptr;
        if (!picture) continue;  // no picture: not shown, no character button
        auto entry = std::make_shared<unit_t>(*this, u, picture);
        drawer::node_t::children().add_weak(std::static_pointer_cast<drawer::node_t>(entry));
        drawer::pre::node_t::children().add_weak(std::static_pointer_cast<drawer::pre::node_t>(entry));
        entry->drawer::node_t::children().add_weak(std::static_pointer_cast<drawer::node_t>(entry->shadow));
        entry->drawer::node_t::children().add_weak(std::static_pointer_cast<drawer::node_t>(picture));
        entry->drawer::pre::node_t::children().add_weak(std::static_pointer_cast<drawer::pre::node_t>(picture));
        // This is the reference that keeps the entry alive, since the child lists above hold it
        // weakly.
        units.push_back(entry);
    }
    // Targets come first, then the places jump onto them so that the screen opens without a turn.
    // The layout must precede make_hit_rects(), which copies the draw priorities that lay_out()
    // sets.
    show(unit, 0);
    for (const std::shared_ptr<unit_t>& u : units) {
        u->place = u->target;
        u->lay_out();
    }
    make_hit_rects();
}

void char_viewer_t::make_hit_rects() {
    // Rectangle i belongs to carousel place i / n, where the unit at index i
    // stands after every turn; kept in units of the viewer's own space.
    hit_rects.clear();
    const size_t n = units.size();
    for (size_t i = 0; i < n; ++i) {
        const carousel_layout_t l = carousel_layout(double(i) / double(n));
        const double half = kPictureWidth * l.scale / 2.0, height = kPictureHeight * l.scale;
        // The layout point is the middle of the bottom edge, where the figure stands. The front
        // rectangle, with y = 90 and scale 1, spans -40 to 40 across and -70 to 90 down.
        hit_rects.push_back({float(l.x - half), float(l.y - height), float(l.x + half), float(l.y),
                             units[i]->drawer::node_t::priority()});
    }
}

// Compares race ids, so another object of the same race also matches, and the first match wins.
int char_viewer_t::index_of(const unit_dat_t& unit) const {
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i]->race == unit.race_id()) return int(i);
    return -1;
}

void char_viewer_t::show(const unit_dat_t& unit, int32_t direction) {
    turn_direction = direction;
    const int at = index_of(unit);
    if (at < 0) return;
    // Rotating keeps the cyclic order and puts the chosen unit at index 0, whose target is the
    // front. Showing C of A B C D gives C D A B with targets 0, 0.25, 0.5 and 0.75. Because the
    // order is kept, every unit has the same way to go, apart from whole turns, and the ring turns
    // as one.
    std::rotate(units.begin(), units.begin() + at, units.end());
    const size_t n = units.size();
    for (size_t i = 0; i < n; ++i) units[i]->target = double(i) / double(n);
    turning = true;
}

void char_viewer_t::reload_picture(const unit_dat_t& unit) {
    const int at = index_of(unit);
    if (at < 0) return;
    std::shared_ptr<shape::sprite_drawer_t> picture = make_standing_picture(unit);
    // Without a new picture the old one stays, because lay_out() uses the entry's picture
    // unchecked.
    if (!picture) return;
    unit_t& entry = *units[size_t(at)];
    // The old picture leaves the tree with its last owner.
    entry.picture = picture;
    entry.drawer::node_t::children().add_weak(std::static_pointer_cast<drawer::node_t>(picture));
    entry.drawer::pre::node_t::children().add_weak(std::static_pointer_cast<drawer::pre::node_t>(picture));
    // The new sprite has not had its carousel scale yet, and advance() lays out only units that
    // are still turning.
    entry.lay_out();
}

// Tests the place where the unit comes to rest, not where it is drawn in mid-turn, because the
// index order changes at once in show().
bool char_viewer_t::unit_rect(const unit_dat_t& unit, float window_x, float window_y) const {
    const int at = index_of(unit);
    if (at < 0 || size_t(at) >= hit_rects.size()) return false;
    float x, y;
    window_to_virtual(window_x, window_y, x, y);
    // The rectangles are relative to the viewer, so its own offset is taken off the point first.
    x -= float(attributes.x);
    y -= float(attributes.y);
    const hit_rect_t& r = hit_rects[size_t(at)];
    // Left and top edges are inside, right and bottom edges outside, so rectangles that share an
    // edge never both claim a point on it.
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

int32_t char_viewer_t::unit_priority(const unit_dat_t& unit) const {
    const int at = index_of(unit);
    // INT32_MIN ranks a unit that is not shown below every rectangle, whose priorities come from
    // depths between -200 and 200.
    if (at < 0 || size_t(at) >= hit_rects.size()) return INT32_MIN;
    return hit_rects[size_t(at)].priority;
}

void char_viewer_t::advance(inputter::state_t& state) {
    if (!state.running || !turning) return;
    // Cleared first and set again by any unit that still has a way to go. The call in which the
    // last unit snaps leaves it true; the next one finds nothing to move and ends the turning.
    turning = false;
    for (const std::shared_ptr<unit_t>& u : units) {
        // A snapped unit stands at its target wrapped into [-0.5, 0.5): the
        // same place, so it no longer turns.
        if (u->place == u->target || turn_difference(u->place, u->target) == 0.0) continue;
        turning = true;
        u->place = carousel_step(u->place, u->target, turn_direction, state.elapsed);
        u->lay_out();
    }
}

// ---- the row of mini status panels ---------------------------------------------------


double statuss_viewer_t::spacing(size_t n) { return mini_row_spacing(n); }

statuss_viewer_t::statuss_viewer_t(const std::shared_ptr<statuss_viewer_t>& self, system_t* system, unit_dat_t& unit,
                                   const std::vector<std::shared_ptr<unit_dat_t>>& units)
    : enable_pre_shared_from_this(self) {
    system->draw_root.add(std::static_pointer_cast<drawer::node_t>(self));
    const size_t n = units.size();
    const double w = spacing(n);
    for (size_t i = 0; i < n; ++i) {
        // Entries must not be null here, unlike in the carousel, since the race id is read
        // straight from each unit.
        auto row = std::make_shared<unit_t>(units[i]);
        row->panel = make_mini_status(system, units[i]->race_id(), row);
        // Centres the row on the viewer: three panels with a spacing of 100 stand at -100, 0 and
        // 100. The panels keep this order when the current unit changes.
        row->panel->attributes.x = -(double(n) - 1.0) * w / 2.0 + double(i) * w;
        rows.push_back(row);
    }
    show(unit);
}

void statuss_viewer_t::show(const unit_dat_t& unit) {
    // Compares addresses, not race ids: only the very object given at construction is marked as
    // current, and all other panels go back to the normal height.
    for (const std::shared_ptr<unit_t>& row : rows)
        if (row->panel) row->panel->attributes.y = row->unit.get() == &unit ? kCurrentRowY : kRowY;
}

// ---- value rows -------------------------------------------------------------------------

int32_t truncated_value(float v) { return shown_vital(v, INT32_MIN); }

int32_t rounded_percent(double v) {
    // Finiteness is tested after the multiplication, so a product that overflows also gives 0.
    // Halves go to the even neighbour: 0.125 gives 12 and 0.375 gives 38.
    const double p = v * 100.0;
    if (!std::isfinite(p)) return 0;
    return held_to_int(std::nearbyint(p));  // the default rounding: halves to even
}

// Both texts live on the heap and the parent links them weakly, so a row can be moved within a
// vector, but its texts vanish from the panel when the row is destroyed.
value_row_t::value_row_t(drawer::node_t& parent, std::shared_ptr<shape::font_t> font,
                         std::shared_ptr<shape::font_t> small_font, float x, float y)
    : value(std::make_shared<battle::shapes::shadowing_text_drawer_t>(std::move(font), x, y)),
      change(std::make_shared<battle::shapes::text_drawer_t>(std::move(small_font), x, y)) {
    value->set_fit(2, 3);
    change->set_fit(2, 3);
    change->attributes.alpha = 0.0;
    parent.children().add_weak(std::static_pointer_cast<drawer::node_t>(value));
    parent.children().add_weak(std::static_pointer_cast<drawer::node_t>(change));
}

void value_row_t::set_value(const char* format, int32_t v) {
    value->set_value(formatted_int(format, v));
    // Undoes the shift of an earlier preview and hides the change text; the vertical offsets are
    // kept.
    value->set_offset(0.0f, value->offset_y);
    change->set_offset(0.0f, change->offset_y);
    change->attributes.alpha = 0.0;
}

void value_row_t::set_value_with_change(const char* format, int32_t v, int32_t delta, int32_t gap, int32_t base_x) {
    value->set_value(formatted_int(format, v));
    // The status panel passes base 0 and gap 41, so the value moves to -41 and the change stands
    // at 0. The element panel passes 12 and 30, which gives -18 and 12.
    value->set_offset(float(base_x - gap), value->offset_y);
    // The plus flag always prints a sign, so no change reads +0.
    change->set_value(formatted_int("%+d", delta));
    change->set_offset(float(base_x), change->offset_y);
    change->attributes.alpha = 1.0;
    // A gain is tinted red, no change is neutral, and a loss is tinted blue.
    if (delta > 0)
        change->set_color(20.0f / 13.0f, 8.0f / 13.0f, 8.0f / 13.0f, 1.0f);
    else if (delta == 0)
        change->set_color(20.0f / 13.0f, 20.0f / 13.0f, 20.0f / 13.0f, 1.0f);
    else
        change->set_color(11.0f / 13.0f, 16.0f / 13.0f, 20.0f / 13.0f, 1.0f);
}

// ---- status viewer -------------------------------------------------------------------------

namespace {
constexpr float kValueX = 90.0f;
// The order follows the status field index. The first two rows share their heights with the
// current HP and MP texts, and the gap at -76 is left for the element line.
constexpr float kValueRowsY[9] = {-122, -99, -38, -15, 8, 31, 54, 77, 100};
constexpr float kLowColor[4] = {1.0f, 128.0f / 255.0f, 0.0f, 1.0f};
constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The caller must keep the returned pointer, as the parent holds the text only weakly.
std::shared_ptr<battle::shapes::shadowing_text_drawer_t> add_shadowed_text(drawer::node_t& parent,
                                                                           std::shared_ptr<shape::font_t> font,
                                                                           float x, float y) {
    auto text = std::make_shared<battle::shapes::shadowing_text_drawer_t>(std::move(font), x, y);
    parent.children().add_weak(std::static_pointer_cast<drawer::node_t>(text));
    return text;
}
}  // namespace

status_viewer_t::status_viewer_t(const std::shared_ptr<status_viewer_t>& self, system_t* system)
    : enable_pre_shared_from_this(self),
      font(std::make_shared<battle::shapes::font_t>(17, 2, basic_string_t<char>("battle\\icons"), 24, 0x10C00)),
      small_font(std::make_shared<battle::shapes::font_t>(15, 2)),
      background(std::make_shared<battle::shapes::image_drawer_t>(kBackground, 0.0f, 0.0f)) {
    system->draw_root.add(std::static_pointer_cast<drawer::node_t>(self));
    children().add_weak(std::static_pointer_cast<drawer::node_t>(background));
    level_text = add_shadowed_text(*this, font, kValueX, -145);
    exp_text = add_shadowed_text(*this, font, kValueX, 138);
    exp_text->set_fit(2, 3);
    next_exp_text = add_shadowed_text(*this, font, kValueX, 161);
    next_exp_text->set_fit(2, 3);
    // Right-aligned on the value column like the rows below it: a longer
    // element name grows to the left, inside the panel, not past its edge.
    element_text = add_shadowed_text(*this, font, kValueX, -76);
    element_text->set_fit(2, 3);
    for (float y : kValueRowsY) value_rows.emplace_back(*this, font, small_font, kValueX, y);
    hp_text = add_shadowed_text(*this, font, kValueX, -122);
    mp_text = add_shadowed_text(*this, font, kValueX, -99);
    // "300 /" ends the vital gap left of the column where the maximum beside
    // it ends: right-aligned, so that its slash keeps clear of the
    // maximum's digits, whatever its width (centred, it reached into them).
    hp_text->set_fit(2, 3);
    mp_text->set_fit(2, 3);
}

// Call again after any change to the unit: the texts are filled only here and do not follow the
// unit by themselves.
void status_viewer_t::show(unit_dat_t& unit, const status_t& compare, bool preview) {
    level_text->set_value(formatted_int("%d", unit.level()));
    exp_text->set_value(formatted_int("%d", unit.exp()));
    next_exp_text->set_value(formatted_int("%d", unit.remain_exp()));

    const int32_t element = unit.attack_element();
    basic_string_t<char> element_line;
    // The icon code goes into the braces in hexadecimal. The temporary strings live until the
    // whole call ends, so their c_str() pointers stay valid while it formats.
    string_format(element_line, "{%x}%s%s", unsigned(element_icon(element)),
                  text_value_to_string(find_bt_text(2, element)).c_str(),
                  text_value_to_string(find_bt_text(0, 15)).c_str());
    element_text->set_value(element_line);

    const status_t& total = unit.total_status();
    for (int i = 0; i < 9; ++i) {
        // Both sides are truncated before the subtraction, so the shown numbers add up: 10.9
        // against 11.0 reads 10 and +1, not +0.
        const int32_t v = truncated_value(total.field(i));
        if (preview)
            value_rows[size_t(i)].set_value_with_change("%d", v, truncated_value(compare.field(i)) - v, kChangeGap, 0);
        else
            value_rows[size_t(i)].set_value("%d", v);
    }

    const std::pair<float, float> vitals = unit.current_vitals();
    const float current[2] = {vitals.first, vitals.second};
    const float maximum[2] = {total.max_hp, total.max_mp};
    std::shared_ptr<battle::shapes::shadowing_text_drawer_t> texts[2] = {hp_text, mp_text};
    for (int k = 0; k < 2; ++k) {
        texts[k]->set_value(formatted_int("%d /", shown_vital(current[k])));
        // In a preview the maximum itself moves left by kChangeGap, so the current value must move
        // along with it, from -44 to -85.
        texts[k]->set_offset(preview ? -float(kVitalGap + kChangeGap) : -float(kVitalGap), texts[k]->offset_y);
        // The low test uses the present maximum even in a preview. White is set explicitly because
        // a colour stays on the text until it is replaced.
        const float* colour = vital_is_low(current[k], maximum[k]) ? kLowColor : kWhite;
        texts[k]->set_color(colour[0], colour[1], colour[2], colour[3]);
        value_rows[size_t(k)].value->set_color(colour[0], colour[1], colour[2], colour[3]);
    }
}

// ---- elements viewer -------------------------------------------------------------------------

namespace {
// Element 5's row is the top one, above element 1's.
constexpr float kElementRowsY[5] = {-5, 19, 43, 67, -29};
constexpr float kAttackX = -18.0f, kResistX = 94.0f;
constexpr int32_t kElementChangeBase = 12;

// A list that is too short reads as zeros, so an empty one shows 0 throughout.
double element_value(const std::vector<float>& values, size_t i) { return i < values.size() ? values[i] : 0.0; }
}  // namespace

elements_viewer_t::elements_viewer_t(const std::shared_ptr<elements_viewer_t>& self, system_t* system)
    : enable_pre_shared_from_this(self),
      font(std::make_shared<battle::shapes::font_t>(17, 2)),
      small_font(std::make_shared<battle::shapes::font_t>(15, 2)),
      background(std::make_shared<battle::shapes::image_drawer_t>(kBackground, 0.0f, 0.0f)) {
    system->draw_root.add(std::static_pointer_cast<drawer::node_t>(self));
    children().add_weak(std::static_pointer_cast<drawer::node_t>(background));
    for (float y : kElementRowsY) attack_rows.emplace_back(*this, font, small_font, kAttackX, y);
    for (float y : kElementRowsY) resist_rows.emplace_back(*this, font, small_font, kResistX, y);
}

void elements_viewer_t::show(const std::vector<float>& r, const std::vector<float>& compare, bool preview) {
    for (size_t k = 1; k <= 5; ++k) {
        // Attack values are read from indexes 1 to 5 and resistances from 7 to 11; indexes 0 and 6
        // are not shown. Resistances are stored with the opposite sign: -0.25 at index 8 shows as
        // 25 for element 2.
        const int32_t a = rounded_percent(element_value(r, k));
        const int32_t d = rounded_percent(-element_value(r, k + 6));
        value_row_t& attack = attack_rows[k - 1];
        value_row_t& resist = resist_rows[k - 1];
        if (preview) {
            // The preview leaves out the percent sign, and the difference is taken between the
            // rounded numbers, so value and change add up to the candidate's figure.
            attack.set_value_with_change("%d", a, rounded_percent(element_value(compare, k)) - a, kChangeGap,
                                         kElementChangeBase);
            resist.set_value_with_change("%d", d, rounded_percent(-element_value(compare, k + 6)) - d, kChangeGap,
                                         kElementChangeBase);
        } else {
            attack.set_value("%d%%", a);
            resist.set_value("%d%%", d);
        }
    }
}

// ---- name viewer -------------------------------------------------------------------------------

name_viewer_t::name_viewer_t(const std::shared_ptr<name_viewer_t>& self, system_t* system)
    : enable_pre_shared_from_this(self) {
    system->draw_root.add(std::static_pointer_cast<drawer::node_t>(self));
}

void name_viewer_t::show(const unit_dat_t& unit) {
    const int32_t race = unit.race_id();
    // Race ids 1 to 9999 map to images 20001 to 29999; any other id falls back to image 20000.
    const int32_t id = race >= 1 && race <= 9999 ? kNameBase + race : kNameBase;
    // Replacing the pointer releases the viewer's hold on the previous name image, so the new one
    // must be linked as a child each time.
    name_image = std::make_shared<battle::shapes::image_drawer_t>(id, 0.0f, 0.0f);
    children().add_weak(std::static_pointer_cast<drawer::node_t>(name_image));
}

}  // namespace ronsel::camp
