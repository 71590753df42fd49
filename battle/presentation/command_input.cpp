/*
 * Asks for the party's orders one member at a time (who, what, at which cell) and gathers them as
 * commands in the top level's orders list. Each activation rebuilds the map of members still
 * without an order, then opens the member choice, shows a notice or schedules the phase's own
 * close for advance(). Menus and cell choices call back through a raw pointer guarded by a weak
 * reference. Previews and labels last as long as the tokens handed out for them. Whichever menu an
 * order comes from, commit_order is what adds it to the list.
 */
#include "battle/presentation/command_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "battle/system/auto_play.h"
#include "battle/presentation/battle_camp.h"
#include "battle/presentation/battle_texts.h"
#include "battle/presentation/order_bar_feed.h"
#include "battle/system/screen_projection.h"
#include "battle/system/battle_system.h"
#include "battle/data/bt_config.h"
#include "battle/data/bt_text.h"
#include "battle/system/calc/aim.h"
#include "battle/system/calc/calculation.h"
#include "battle/system/calc/damage.h"
#include "battle/system/calc/records.h"
#include "battle/system/camera_framing.h"
#include "battle/presentation/input_top_level.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_conditions.h"
#include "battle/system/unit_wait.h"
#include "battle/data/unit_data.h"
#include "contracts/battle.h"
#include "foundation/system/safe_format.h"
#include "foundation/values/logstream.h"
#include "foundation/values/numeric.h"
#include "media/input/di_application.h"
#include "rlib/core.h"
#include "rlib/renderer.h"
#include "rlib/phase_choice_menu.h"
#include "rlib/phase_message.h"
#include "rlib/phase_services.h"
#include "rlib/screen.h"
#include "shell/game_settings.h"
#include "shell/window_services.h"

namespace ronsel::battle::phase {

namespace {

constexpr const char* kCommandInputLog = "battle\\command input";

using common::phase::choice_menu_t;
using common::phase::show_modal_message_t;

// The application (menu) key that the test words need held.
constexpr unsigned kApplicationKey = 0xDD;
// Index 0 goes in as the choice point's cursor colour, index 1 as its second colour.
constexpr uint32_t kChoiceUserColours[2] = {0xff00ffff, 0xffff0000};
constexpr uint32_t kChoiceTargetColours[2] = {0xffff0000, 0xa000ffff};
// Battle texts of group 0.
constexpr int32_t kTextMpHeader = 60, kTextPointHeader = 61, kTextYesBattle = 81, kTextNoBattle = 82,
                  kTextYesEscape = 83, kTextNoEscape = 84, kTextNoActionable = 86, kTextEmptyList = 87,
                  kTextInescapable = 88, kTextReasonBase = 94, kTextReasonPoints = 97, kTextAutoBattle = 107,
                  kTextAutoEscape = 108;
// Serves twice: as the non-zero mark in top_level->acknowledgement that an order still has to be
// answered, and as the number passed to speak_if_able.
constexpr int32_t kAcknowledgement = 5;

// The menus hand back a plain value pointer, so the callbacks find out by dynamic_cast what was
// chosen. A value of another type, or none, gives null there and the callback does nothing.
struct ci_command_value_t : virtual_t {
    explicit ci_command_value_t(int32_t code) : code(code) {}
    int32_t code;
};
// The value of a skill list's line. With has_skill false it stands for the line shown in an empty
// list, which decide_skill then gets as a null skill and refuses.
struct ci_skill_value_t : virtual_t {
    ronsel::skill_t skill;
    bool has_skill = false;
};
struct ci_answer_value_t : virtual_t {
    explicit ci_answer_value_t(bool yes) : yes(yes) {}
    bool yes;
};

void ci_play(const char* name) { common::phase::phase_services().play_se(name); }

// Needs find_bt_text to hand out a reference to text that stays in place: a temporary string would
// die at the return and leave this pointer dangling.
const char* ci_text(int32_t group, int32_t number) { return find_bt_text(group, number).c_str(); }

// The first unit in the battle's list that stands on the cell, or null. Expired entries are
// skipped, but hit points are not looked at, so a caller that cares must test that itself.
std::shared_ptr<unit::unit_t> ci_unit_at(system_t& battle, const grid_t& cell) {
    for (const auto& ref : calculator::battle_units(battle))
        if (std::shared_ptr<unit::unit_t> u = ref.lock(); u && calculator::position_of(*u) == cell) return u;
    return nullptr;
}

}  // namespace

// One flag for the whole process, flipped by a test word, so it outlasts the phase and the battle
// in which it was typed.
bool& test_all_skills() {
    static bool on = false;
    return on;
}
bool& test_camp_command() {
    static bool on = false;
    return on;
}
bool test_words_enabled() { return shell::game_settings().BattleTestWords != 0; }

// Both codes are cut to one byte and written as two hex digits in braces: code 5, text "Fire" and
// end code 1 give " {05}Fire{01} ". A text too long for the buffer is cut and still terminated,
// but then loses its closing code.
std::string icon_text(int32_t code, const char* text, int32_t end_code) {
    char out[512];
    std::snprintf(out, sizeof out, " {%02x}%s{%02x} ", unsigned(code) & 0xFFu, text ? text : "",
                  unsigned(end_code) & 0xFFu);
    return out;
}

// The two factors change places in the call below. Callers therefore pass a pair from
// element_label_factors in its own order and must not swap it themselves.
double element_modifier(int32_t skill_element, int32_t unit_element, double first, double second) {
    // The calculator's element-cycle bonus: three steps on is its far value,
    // two steps on its near value.
    return calculator::element_bonus(skill_element, unit_element, second, first);
}

// A factor of exactly 0 means no label at all, while any other becomes a percentage: 1.5 gives
// 150. A tiny factor that rounds to 0 is still a label.
std::optional<int32_t> element_label(double factor) {
    if (factor == 0.0) return std::nullopt;
    return int32_t(round_half_even(float(factor * 100.0)));
}

std::optional<int32_t> element_label_value(uint32_t kind, uint32_t flags, int32_t skill_element, int32_t unit_side,
                                           int32_t unit_element, double first, double second) {
    if (!(kind & 0x10u) || !(flags & 0x200u)) return std::nullopt;
    // Bit 0x200 is already known to be set here, so this test can fail for side 1 alone, which
    // needs bit 0x100 as well. Flags 0x200 label the other side's units, flags 0x300 both sides.
    if (!(flags & (unit_side == 1 ? 0x100u : 0x200u))) return std::nullopt;
    return element_label(element_modifier(skill_element, unit_element, first, second));
}

// The entries interleave: with bit 0x8000 set the pair is 39 and 41, otherwise 40 and 42. The
// first of the pair is the `first` argument of element_modifier.
std::pair<double, double> element_label_factors(uint32_t flags) {
    const bool physical = (flags & 0x8000u) != 0;
    return {double(bt_config_float(physical ? 39 : 40, 1.0f)), double(bt_config_float(physical ? 41 : 42, 1.0f))};
}

namespace {

// A factor label above a unit: the number in the positive digit pictures at
// the unit's point of height 0.3, following it every step.
class ci_element_label_t : public advancer::node_t {
public:
    ci_element_label_t(core::core_t& core, const std::shared_ptr<unit::unit_t>& unit, int32_t value)
        : unit(unit), number(std::make_shared<shapes::image_number_drawer_t>(shapes::kPositiveDigits)) {
        number->set_value(uint32_t(value));
        number->attributes.absolute = true;
        if (core.drawer_root) core.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(number));
        // Placed at once, so the number does not stand at its starting position until the first
        // advance().
        place();
    }
    void advance(inputter::state_t&) override { place(); }
    void place() {
        std::shared_ptr<unit::unit_t> u = unit.lock();
        // When the unit or its body is gone, the number keeps the place and size it had last.
        if (!u || !u->body) return;
        const projection_t p = screen_projection().project(anchor, u->grid_point(0.3f));
        number->attributes.x = p.x;
        number->attributes.y = p.y;
        // The size follows the projection, so the digits keep their proportion to the unit: a
        // projected scale of 2 gives 0.09.
        number->attributes.scale_x = number->attributes.scale_y = 0.045 * double(p.scale);
    }

    // Weak, so that a label on the screen does not keep its unit alive.
    std::weak_ptr<unit::unit_t> unit;
    std::shared_ptr<shapes::image_number_drawer_t> number;
    renderer::screen_anchor_t anchor;
};

}  // namespace

// Lays skills out for a menu of two columns: the result holds indexes into skill_ids, and -1 for a
// blank cell. Ids 0x010100, 0x010101, 0x010102 and 0x010200 give 0, 1, 2, -1, 3, so the last one,
// of another group, starts a new row. Only neighbours are compared, so the ids should come with
// each group together.
std::vector<int32_t> skill_menu_cells(const std::vector<int32_t>& skill_ids) {
    auto group_of = [](int32_t id) {
        const uint32_t u = uint32_t(id);
        // A skill's group is bits 16 to 23 with bits 8 to 15, except that all ids with bit 0x8000
        // share the sub-group 128: 0x8100 and 0x9200 belong together.
        const uint32_t sub = (u & 0x8000u) ? 128u : ((u >> 8) & 0xFFu);
        return std::make_pair((u >> 16) & 0xFFu, sub);
    };
    std::vector<int32_t> cells;
    for (size_t i = 0; i < skill_ids.size(); ++i) {
        // With two columns one blank is enough to finish a row, and an even count means that the
        // row is already full.
        if (i > 0 && group_of(skill_ids[i]) != group_of(skill_ids[i - 1]) && cells.size() % 2 == 1) cells.push_back(-1);
        cells.push_back(int32_t(i));
    }
    return cells;
}

// Centres the window across the view and sets its lower edge one margin above the floor. In a 1024
// by 576 view at scale 1, a 400 by 200 window over a floor of 500 comes to x 312 and y 500 - 24 -
// 200 = 276.
std::pair<float, float> skill_window_position(float width, float height, const skill_view_t& view, double floor) {
    constexpr double kLine = 24.0;
    // Without a view (no device yet) the virtual screen stands for it.
    const bool given = view.width > 0.0 && view.height > 0.0;
    const double left = given ? view.left : 0.0, top = given ? view.top : 0.0;
    const double view_width = given ? view.width : 1024.0, view_height = given ? view.height : 576.0;
    const double s = given && std::isfinite(view.scale) && view.scale > 0.0 ? view.scale : 1.0;
    // The margin grows half as fast as the view's scale: 24 at scale 1, 36 at scale 2.
    const double margin = std::trunc(kLine * ((s - 1.0) * 0.5 + 1.0));
    const double x = left + std::trunc((view_width - double(width)) * 0.5 + 0.5);
    // The floor can raise the lower limit but not push it below the view. A floor that is not
    // finite, as party_panels_top returns without panels, leaves the view's own bottom.
    const double bottom = std::isfinite(floor) ? std::min(floor, top + view_height) : top + view_height;
    double y = std::trunc(bottom) - margin - double(height);
    // A window too tall for the space above the floor is centred in the view instead and may then
    // cover what the floor kept free: height 500 in a 576 view gives y 38. One taller than the
    // view starts at its top, so that its first rows stay visible.
    if (y < top + margin) y = top + std::max(0.0, std::trunc((view_height - double(height)) * 0.5 + 0.5));
    return {float(x), float(y)};
}

skill_view_t current_skill_view() {
    const screen_layout_t s = current_screen_layout();
    const double w = double(s.viewport.right - s.viewport.left), h = double(s.viewport.bottom - s.viewport.top);
    // The smaller of the two ratios, so that the 1024 by 576 layout fits both ways: a 1280 by 1024
    // viewport gives 1.25, not 1.77. An empty viewport gives zero sizes, which the functions
    // taking this view read as "no view".
    return {double(s.viewport.left), double(s.viewport.top), w, h, std::min(w / 1024.0, h / 576.0)};
}

// The highest upper edge among the party's status panels, in screen pixels. The result is NaN when
// no side 1 unit has a panel, so callers must test it with isfinite before they calculate with it.
double party_panels_top(system_t& battle, const skill_view_t& view) {
    // The panels stand in the battle's drawing tree: from the middle of the
    // view, in the view's scale (the virtual screen without a view).
    const bool given = view.width > 0.0 && view.height > 0.0;
    const double middle = given ? view.top + view.height * 0.5 : 288.0;
    const double scale = given && view.scale > 0.0 ? view.scale : 1.0;
    double top = std::nan("");
    for (const auto& ref : calculator::battle_units(battle)) {
        std::shared_ptr<unit::unit_t> u = ref.lock();
        if (!u || u->side != 1 || !u->faced_indicator() || !u->faced_indicator()->panel()) continue;
        const double t = middle + u->faced_indicator()->panel()->top() * scale;
        // Written as "not at or below" because top starts as NaN: every comparison with NaN is
        // false, so the first finite edge is taken, and later ones only when smaller. Edges of 488
        // and 468 leave 468.
        if (std::isfinite(t) && !(t >= top)) top = t;
    }
    return top;
}

namespace {

// The shared area in square pixels. Boxes that merely touch have a width or height of 0 and count
// as apart, which lets a menu stand right against a widened box.
double overlap(const screen_box_t& a, const screen_box_t& b) {
    const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0.0 && h > 0.0 ? w * h : 0.0;
}

screen_box_t widened(const screen_box_t& b, double by) {
    return {b.left - by, b.top - by, b.right + by, b.bottom + by};
}

}  // namespace

// Builds a list of x and a list of y positions, tries every pairing and keeps the best one. The
// result lies inside the area whenever the menu fits there.
std::pair<float, float> command_menu_position(float width, float height, const screen_box_t& area,
                                              const screen_box_t& actor, const std::vector<screen_box_t>& others,
                                              double gap, int lean) {
    // A size that is not finite, or is negative, counts as 0, so the limits below stay usable
    // numbers.
    const double w = std::isfinite(width) ? std::max(0.0, double(width)) : 0.0;
    const double h = std::isfinite(height) ? std::max(0.0, double(height)) : 0.0;
    const double left = std::trunc(area.left), top = std::trunc(area.top);
    // For a menu wider than the area the last position falls back to the left edge, which leaves a
    // single x to try. The height works the same way.
    const double last_x = std::max(left, std::trunc(area.right - w));
    const double last_y = std::max(top, std::trunc(area.bottom - h));
    // The gap is built into the boxes themselves: a menu that does not overlap a widened box
    // stands at least that gap away from the figure.
    const screen_box_t kept = widened(actor, gap);
    std::vector<screen_box_t> covered;
    for (const screen_box_t& b : others) covered.push_back(widened(b, gap));
    // The lean settles ties between left and right. Take an actor from 400 to 500, a gap of 8 and
    // a menu 200 wide: the spots beside her are centred on 292 and 608, both 158 from the middle
    // 450. A lean of 1 moves the middle to 458, and the right one is nearer.
    const double middle_x = (actor.left + actor.right) * 0.5 + gap * double(std::clamp(lean, -1, 1));
    const double middle_y = (actor.top + actor.bottom) * 0.5;
    // The spots tried: against each side of every box, level with the
    // member's middle, the area's edges and every 8 pixels between them.
    std::vector<double> xs{left, last_x, middle_x - w * 0.5}, ys{top, last_y, middle_y - h * 0.5};
    std::vector<screen_box_t> boxes{kept};
    boxes.insert(boxes.end(), covered.begin(), covered.end());
    for (const screen_box_t& b : boxes) {
        // Rounded away from the box on both sides, so that whole pixels do not cut into a
        // fractional edge: a box from 100.5 to 200.2 and a menu 50 wide give 50 and 201.
        xs.insert(xs.end(), {std::floor(b.left - w), std::ceil(b.right)});
        ys.insert(ys.end(), {std::floor(b.top - h), std::ceil(b.bottom)});
    }
    // The regular steps offer spots between the boxes for when those right beside them are clamped
    // or covered by another box.
    for (double v = left; v < last_x; v += 8.0) xs.push_back(v);
    for (double v = top; v < last_y; v += 8.0) ys.push_back(v);
    auto tidy = [](std::vector<double>& at, double from, double to) {
        // Spots beyond the limits are pulled to the edge rather than dropped, so neither list can
        // end up empty.
        for (double& v : at) v = std::isfinite(v) ? std::clamp(std::trunc(v), from, to) : from;
        // The sorted order matters beyond removing duplicates: the search below relies on it to
        // settle ties.
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
    };
    tidy(xs, left, last_x);
    tidy(ys, top, last_y);
    // Least over the member, then over the others, then nearest her middle;
    // of equals the higher one, then the one further right.
    std::pair<float, float> best{float(left), float(top)};
    double best_actor = INFINITY, best_others = INFINITY, best_distance = INFINITY;
    // The walk goes from the top down and from right to left, and a spot replaces the best only
    // when strictly better. Of equal spots the first one met stays, which is the higher and then
    // the right-hand one.
    for (double y : ys)
        for (auto x = xs.rbegin(); x != xs.rend(); ++x) {
            const screen_box_t menu{*x, y, *x + w, y + h};
            const double on_actor = overlap(menu, kept);
            double on_others = 0.0;
            for (const screen_box_t& b : covered) on_others += overlap(menu, b);
            const double dx = *x + w * 0.5 - middle_x, dy = y + h * 0.5 - middle_y;
            const double distance = dx * dx + dy * dy;
            // Compared in turn, not added up: a spot clear of the member wins over one that covers
            // a single square pixel of her, however much of the others it covers. Distance counts
            // only when both areas are equal.
            if (std::tie(on_actor, on_others, distance) < std::tie(best_actor, best_others, best_distance)) {
                best = {float(*x), float(y)};
                best_actor = on_actor;
                best_others = on_others;
                best_distance = distance;
            }
        }
    return best;
}

// The screen box of a unit's figure once the camera has arrived, or none without a body, a figure
// size, a view, or a head that shows above the foot. Only the ratio of the figure's width to its
// height is used: foot at y 500, head at 300 and a ratio of 0.5 give a box 200 tall and 100 wide
// around the foot's x.
std::optional<screen_box_t> figure_box_at_goal(system_t& battle, const unit::unit_t& unit) {
    if (!unit.body) return std::nullopt;
    const auto& body = unit.body->body();
    // Written as "not greater than 0" so that a NaN size is turned away too, before it is divided
    // by below.
    if (!(body.screen_height > 0.0f) || !(body.screen_width > 0.0f)) return std::nullopt;
    const win::D3DXVECTOR3 foot_point = unit.anchor_position() + body.offset;
    const std::optional<win::D3DXVECTOR3> foot = project_at_goal(battle, foot_point);
    // The head carries the body's offset as the foot does, so the two differ only by the step from
    // the anchor to grid_point(1.0f).
    const std::optional<win::D3DXVECTOR3> head =
        project_at_goal(battle, foot_point + unit.grid_point(1.0f) - unit.anchor_position());
    if (!foot || !head) return std::nullopt;
    const double tall = double(foot->y) - double(head->y);
    if (!std::isfinite(foot->x) || !std::isfinite(tall) || !(tall > 0.0)) return std::nullopt;
    const double half = tall * double(body.screen_width) / double(body.screen_height) * 0.5;
    return screen_box_t{foot->x - half, foot->y - tall, foot->x + half, double(foot->y)};
}

// The cell with the greatest weight above 0, the earliest among equals. Since the search starts at
// 0 and asks for more, cells that target_priority marks with 0 are never picked, and an empty
// priority function yields none.
std::optional<grid_t> preferred_first_target(const std::vector<grid_t>& cells,
                                             const std::function<int64_t(const grid_t&)>& priority) {
    std::optional<grid_t> best;
    int64_t best_weight = 0;
    for (const grid_t& c : cells) {
        const int64_t w = priority ? priority(c) : 0;
        if (w > best_weight) {
            best_weight = w;
            best = c;
        }
    }
    return best;
}

// One point of agility outweighs any order number below 32767, and between equal agilities the
// lower number wins. Agility 120.7 without the flag and order number 2 give (10120 + 1) * 32767 -
// 2 = 331634805.
int64_t user_priority(float agility, bool priority_flag, int32_t order_number) {
    // An agility that is not a number counts as 0; a huge one (either way)
    // stays inside what the 64-bit score can hold.
    const double a = std::isnan(agility) ? 0.0 : std::floor(double(agility));
    // The flag is worth 10000 points of agility. With the cap of 30000 the result is at most
    // 983042767 for order numbers from 0 up, less than the 2^31 - 1 that first_cursor_cell adds
    // for a cell inside the viewport.
    const double raw = std::clamp(a + 10000.0 + (priority_flag ? 10000.0 : 0.0), -1e12, 30000.0);
    return (int64_t(raw) + 1) * 32767 - order_number;
}

// Gives 0 for a cell that may not be targeted, else a high or a low tier, with the smaller x first
// within each. With preferred side 2, a cell with x 3 on side 2 weighs 997 and one with x 1 on
// side 1 weighs 99. A preferred side of 0 puts both sides in the high tier.
int64_t target_priority(bool may_target, const grid_t& cell, int32_t preferred_side) {
    if (!may_target) return 0;
    return (preferred_side == 0 || cell.z == preferred_side) ? 1000 - cell.x : 100 - cell.x;
}

namespace {

// The order bar of the top level with the plain orders.
void ci_show_plain_order(input_top_level_t& top) {
    update_order_bar(predicted_orders(top.collect_users(nullptr, nullptr).ordering));
}

// Holds the running preview's token weakly, so that the token ends with its last holder and not
// with this slot.
std::weak_ptr<void>& ci_preview_slot() {
    static std::weak_ptr<void> slot;
    return slot;
}

}  // namespace

// Shows the order bar as it would be with the trial command, at once. The returned token stands
// for the preview: when its last copy goes, the bar returns to the plain orders, so the caller
// must keep it as long as the trial should show.
std::shared_ptr<void> preview_order(input_top_level_t& top_level, const std::shared_ptr<user_t>& user,
                                    const std::shared_ptr<calculator::command_t>& trial) {
    update_order_bar(predicted_orders(top_level.collect_users(user, trial).ordering));
    // Sharing the token that is still held keeps the bar steady as the cursor moves: dropping the
    // earlier preview's copy does not bring the plain orders back over this newer trial.
    if (std::shared_ptr<void> held = ci_preview_slot().lock()) return held;
    std::weak_ptr<common::phase::top_level_t> top = top_level.weak_from_this();
    // The deleter does the restoring. It holds the top level weakly, because a token may be
    // dropped after the top level has ended, and then there is only the memory to free.
    std::shared_ptr<void> token(new int(0), [top](int* p) {
        delete p;
        if (auto t = std::dynamic_pointer_cast<input_top_level_t>(top.lock())) ci_show_plain_order(*t);
    });
    ci_preview_slot() = token;
    return token;
}

command_input_t::command_input_t(const std::shared_ptr<command_input_t>& self,
                                 const std::shared_ptr<input_top_level_t>& top_level, device by)
    : input_phase_t(self, top_level, by, "command input", true) {
    if (core::core_t* m = mode()) {
        // The aliasing pointer shares self's count but points at the node part of this object, so
        // the weak entry expires together with the phase.
        if (m->input_root) m->input_root->add_weak(std::shared_ptr<inputter::node_t>(self, this));
        m->advancers.add_weak(std::shared_ptr<advancer::node_t>(self, this));
    }
    // Comes last because on_activate runs within this call and may already open a child phase, for
    // which the registrations above must be in place.
    activate(by);
}

command_input_t::~command_input_t() { close(device::mouse); }

// 0 means orders by hand, also when there is no battle or its controller is gone; 1 orders attacks
// and 2 orders escapes, as give_automatic_orders reads it.
int32_t command_input_t::auto_mode() const {
    if (!system) return 0;
    std::shared_ptr<auto_t> controller = system->auto_controller.lock();
    return controller ? controller->mode : 0;
}

void command_input_t::build_actionable_map() {
    // A new map, not a cleared one: callbacks of an earlier member choice hold the old map weakly,
    // find it expired and allow no cell. The key is the cell, so of two members on one cell the
    // later in the list stands.
    actionable = std::make_shared<user_map_t>();
    if (!top_level) return;
    for (const std::shared_ptr<user_t>& user : top_level->actionable_users) {
        if (!user || !user->unit || user->unit->side != 1) continue;
        if (!calculator::may_act(user->permission) || !top_level->needs_command(*user)) continue;
        // A member whose cell lies off the field can never be chosen: the
        // unit choice would wait for its order for ever. It is left out and
        // acts by itself, as a member without an order does.
        if (system && !stands_on_field(*system, *user->unit)) {
            log_warning_line(kCommandInputLog, __LINE__,
                             "unit " + std::to_string(user->unit->unit_id) +
                                 " is not on the field and cannot take an order; it acts by itself.");
            continue;
        }
        (*actionable)[calculator::position_of(*user->unit)] = user;
    }
}

// Runs again whenever the phase becomes active, and works out from the lists alone what comes
// next. The users must be refreshed before the map is built, since the map is filled from them.
void command_input_t::on_activate(device by) {
    finishing = device::none;
    if (!top_level) return;
    top_level->refresh_users(nullptr);
    build_actionable_map();

    const int32_t mode_now = auto_mode();
    if (!actionable->empty() && (mode_now == 1 || mode_now == 2)) {
        give_automatic_orders(mode_now);
        // Built again because the orders just given change who still needs one. In mode 2 with
        // escape barred no order was given, so the members are still there and the choice opens by
        // hand.
        build_actionable_map();
    }
    // Asks for the mode again instead of using mode_now, since giving escape orders switches the
    // automatic mode off. Only the automatic battle keeps its speed.
    if (auto_mode() != 1 && system) system->reset_speed();

    if (!actionable->empty()) {
        play_order_acknowledgement();
        open_choice_user(by);
        return;
    }
    // Nobody can take an order and none was given, so the round would start without a word to the
    // player. The notice takes over, and dismissing it finishes.
    if (top_level->orders.empty()) {
        play_order_acknowledgement();
        if (system) look_at_sides(*system, 1, false, 5.0);
        show_modal_message_t::settings_t s;
        s.lines.push_back(find_bt_text(0, kTextNoActionable));
        s.on_dismiss = common::phase::make_default_finish();
        pre_shared_make<show_modal_message_t>(owner(), by, "notice no actionable unit", std::move(s), false);
        return;
    }
    // Every unit has its order. No acknowledgement for the last order when
    // that unit is the first in the acting order that does more than wait.
    if (top_level->acknowledgement != 0 && !top_level->unit_order.empty()) {
        std::shared_ptr<unit::unit_t> first;
        for (const auto& ref : top_level->unit_order) {
            std::shared_ptr<unit::unit_t> u = ref.lock();
            if (!u) continue;
            const calculator::command_t* order = nullptr;
            for (const auto& o : top_level->orders)
                if (o && o->user.lock() == u) order = o.get();
            // A unit without an order of its own, such as a foe, also counts as doing more than
            // wait. When a foe comes first in the acting order, the last ordered member is
            // therefore still acknowledged.
            if (!order || !order->skill || order->skill->id != kWaitSkillId) {
                first = u;
                break;
            }
        }
        if (first && first == top_level->last_ordered.lock()) top_level->acknowledgement = 0;
    }
    play_order_acknowledgement();
    // The close is left to advance(), because this function can still be running inside the
    // constructor. device::none is the mark for "not finishing", so a call without a device is
    // noted as the mouse.
    finishing = by == device::none ? device::mouse : by;
}

void command_input_t::advance(inputter::state_t&) {
    if (finishing == device::none || !is_active()) return;
    const device by = finishing;
    // Cleared before the switch, so that one request closes the phase once.
    finishing = device::none;
    // Keeps the object alive until switch_to returns, even if the phase's owner lets go of it
    // there.
    std::shared_ptr<phase_t> keep = shared_from_this();
    switch_to(by, nullptr);
}

// Answers the last order once: by that unit's voice when it can speak, else by the plain sound.
// The mark is cleared first, so further calls stay silent until commit_order sets it again.
void command_input_t::play_order_acknowledgement() {
    if (!top_level || top_level->acknowledgement == 0) return;
    top_level->acknowledgement = 0;
    if (std::shared_ptr<unit::unit_t> last = top_level->last_ordered.lock())
        if (last->speak_if_able(kAcknowledgement)) return;
    ci_play("se001");
}

ronsel::skill_t command_input_t::attack_skill_of(const user_t& user) {
    return user.unit ? user.unit->normal_command(user.permission) : ronsel::skill_t{};
}

ronsel::skill_t command_input_t::fixed_skill(int32_t id) { return ronsel::skill_t(id, 100, {}, false); }

// Orders every member in the map without asking. Mode 1 gives the normal attack, or a wait when
// the attack cannot be used; mode 2 gives an escape where the encounter allows it.
void command_input_t::give_automatic_orders(int32_t mode_now) {
    std::vector<std::shared_ptr<user_t>> users;
    for (const auto& [cell, user] : *actionable) users.push_back(user);
    auto place = [&](const user_t& u) {
        // A unit missing from the acting order gets the list's length as its place and so comes
        // after all listed ones. The stable sort keeps the map's order among several of these.
        size_t i = 0;
        for (const auto& ref : top_level->unit_order) {
            if (ref.lock().get() == u.unit) return i;
            ++i;
        }
        return i;
    };
    std::stable_sort(users.begin(), users.end(),
                     [&](const auto& a, const auto& b) { return place(*a) < place(*b); });
    if (mode_now == 1) {
        for (const std::shared_ptr<user_t>& user : users) {
            ronsel::skill_t skill = attack_skill_of(*user);
            const bool attack = skill.record && user->unit->check_command(skill, user->permission) == 0;
            if (!attack) skill = fixed_skill(kWaitSkillId);
            const grid_t cell = calculator::position_of(*user->unit);
            // commit_order has to stand first in the condition, or waits would never be committed.
            // On success its command is the last in the list, which is why back() is the right one
            // to mark; waits are not marked.
            if (commit_order(user, skill, kCommandAttack, cell) && attack) top_level->orders.back()->replan = 1;
        }
        return;
    }
    if (system && system->encounter.escape_allowed)
        for (const std::shared_ptr<user_t>& user : users)
            commit_order(user, fixed_skill(kEscapeSkillId), kCommandEscape, calculator::position_of(*user->unit));
    // Switched off even when no escape was allowed. Otherwise on_activate would read mode 2 again
    // every time and repeat the attempt.
    if (system) system->set_auto(0);
}

bool command_input_t::commit_order(const std::shared_ptr<user_t>& user, const ronsel::skill_t& skill, int32_t code,
                                   const grid_t& cell) {
    // Everything is checked before anything changes, so a false result leaves the orders,
    // last_ordered and the acknowledgement as they were.
    if (!cell.valid() || !user || !user->unit || !top_level) return false;
    std::shared_ptr<unit::unit_t> owner = user->unit->self.lock();
    if (!owner) return false;
    const grid_t own = calculator::position_of(*owner);
    const std::array<int32_t, 2> fronts =
        system ? calculator::front_columns(calculator::battle_units(*system)) : std::array<int32_t, 2>{};
    auto command = calculator::make_command(
        owner, user->permission, calculator::make_skill(skill, owner->side, 0),
        calculator::make_selectable(skill, own, fronts), calculator::make_effectable(skill, owner->side, own), cell,
        code == kCommandAllSkills ? 1 : 0, 0);
    // The member shows itself ordered while its order stands.
    command->extra_targets.push_back(owner->ordered_token());
    top_level->orders.push_back(std::move(command));
    // These two are what on_activate and play_order_acknowledgement read to answer this order on
    // the next activation.
    top_level->last_ordered = owner;
    top_level->acknowledgement = kAcknowledgement;
    return true;
}

void command_input_t::show_element_modifiers(const ronsel::skill_t& skill, token_list_t& tokens) {
    if (!skill.record || !top_level || !system) return;
    const bt_skill_t& r = *skill.record;
    // The same test as in element_label_value, made once here so that other skills do not walk the
    // users at all.
    if (!(r.kind & 0x10u) || !(r.flags & 0x200u)) return;
    const auto [first, second] = element_label_factors(r.flags);
    for (const auto* list : {&top_level->actionable_users, &top_level->inactive_users})
        for (const std::shared_ptr<user_t>& user : *list) {
            if (!user || !user->unit) continue;
            std::shared_ptr<unit::unit_t> u = user->unit->self.lock();
            if (!u) continue;
            const auto value =
                element_label_value(r.kind, r.flags, skill.point_type, u->side, u->attack_element(), first, second);
            if (!value) continue;
            auto label = std::make_shared<ci_element_label_t>(*system, u, *value);
            // The advancer list takes the label weakly and tokens is its owner, so a label stops
            // following its unit when the caller clears the tokens.
            system->advancers.add_weak(std::static_pointer_cast<advancer::node_t>(label));
            tokens.push_back(label);
        }
}

void command_input_t::preview(const std::shared_ptr<user_t>& user, const ronsel::skill_t& skill, int32_t code,
                              const grid_t* cell, token_list_t& tokens, std::shared_ptr<calculator::skill_t> info) {
    if (!top_level || !user || !user->unit || !skill.record) return;
    std::shared_ptr<unit::unit_t> owner = user->unit->self.lock();
    if (!owner) return;
    std::shared_ptr<selectable_t> region;
    std::shared_ptr<effectable_t> area;
    grid_t aim;
    // Without a cell the target is not known yet, as in the menus: region and area stay empty, the
    // aim stays at its default, and the trial still shows where the action would fall in the
    // order.
    if (cell) {
        const grid_t own = calculator::position_of(*owner);
        const std::array<int32_t, 2> fronts =
            system ? calculator::front_columns(calculator::battle_units(*system)) : std::array<int32_t, 2>{};
        region = calculator::make_selectable(skill, own, fronts);
        area = calculator::make_effectable(skill, owner->side, own);
        aim = *cell;
    }
    // hover_skill passes in the record it has already put among the tokens, so that it and the
    // trial share one object. Other callers leave it empty and get a new one.
    if (!info) info = calculator::make_skill(skill, owner->side, 0);
    auto trial = calculator::make_command(owner, user->permission, std::move(info), std::move(region),
                                          std::move(area), aim, code == kCommandAllSkills ? 1 : 0, 0);
    tokens.push_back(preview_order(*top_level, user, trial));
}

void command_input_t::hover_skill(const std::shared_ptr<user_t>& user, const ronsel::skill_t* skill, int32_t code,
                                  token_list_t& tokens) {
    if (!user) return;
    std::shared_ptr<calculator::skill_t> info;
    if (skill) {
        // Noted while the cursor merely rests on the skill, so a skill menu opened later starts
        // there even if nothing was chosen.
        remembered_skill = skill->id;
        if (user->unit) {
            info = calculator::make_skill(*skill, user->unit->side, 0);
            tokens.push_back(info);
        }
    }
    user->mark();
    // The line of an empty list has no skill: the member is still marked, but there is nothing to
    // label or preview.
    if (!skill) return;
    show_element_modifiers(*skill, tokens);
    preview(user, *skill, code, nullptr, tokens, std::move(info));
}

// ---- "choice user"

std::shared_ptr<phase_t> command_input_t::open_choice_user(device by) {
    choice_point_params_t p(calculator::make_selectable(1), nullptr, kChoiceUserColours[0], kChoiceUserColours[1],
                            grid_t{}, true);
    p.pick_units = unit_pick_t::party;
    p.camera_framing = 3;
    // The first choice of this phase moves the camera at twice the speed of the later ones.
    p.camera_speed = first_activation ? 10.0f : 5.0f;
    first_activation = false;
    // The callbacks must not keep an old map alive: once build_actionable_map replaces it, the
    // lock fails and they allow nothing.
    std::weak_ptr<user_map_t> map = actionable;
    input_top_level_t* top = top_level;
    p.allowed = [map, top](const grid_t& cell) {
        std::shared_ptr<user_map_t> m = map.lock();
        if (!m) return false;
        auto it = m->find(cell);
        // Asks needs_command again although the map was filtered by it, so a member who got an
        // order in the meantime is refused.
        return it != m->end() && top && top->needs_command(*it->second);
    };
    p.priority = [map](const grid_t& cell) -> int64_t {
        std::shared_ptr<user_map_t> m = map.lock();
        if (!m) return 0;
        auto it = m->find(cell);
        if (it == m->end() || !it->second->unit) return 0;
        const unit::unit_t& u = *it->second->unit;
        return user_priority(u.total_status().agility, u.turn_flag, it->second->order_number);
    };
    std::weak_ptr<phase_t> self_ref = weak_from_this();
    command_input_t* self = this;
    // The raw pointer may be used only after this test, as the choice can outlast this phase.
    auto alive = [self_ref] { return !self_ref.expired(); };
    p.decided = [self, alive](phase_t& ph, device d, inputter::state_t& s, const grid_t& c) {
        if (alive()) self->decide_user(ph, d, s, c);
    };
    p.cancel = [self, alive](phase_t& ph, device d, inputter::state_t& s) {
        if (alive()) self->cancel_user(ph, d, s);
    };
    p.hover = [map](phase_t&, device, const grid_t& cell, token_list_t& tokens) {
        if (std::shared_ptr<user_map_t> m = map.lock()) {
            auto it = m->find(cell);
            if (it != m->end() && it->second->unit) tokens.push_back(it->second->unit->hover_token());
        }
    };
    // Without this callback the choice point offers no automatic-battle request.
    if (system && system->encounter.continue_allowed)
        p.auto_request = [self, alive](phase_t& ph, device d, inputter::state_t& s, int32_t id) {
            if (alive()) self->request_auto(ph, d, s, id);
        };
    return pre_shared_make<choice_point_t>(owner(), by, "choice user", std::move(p), true);
}

void command_input_t::decide_user(phase_t& choice, device by, inputter::state_t& state, const grid_t& cell) {
    auto it = actionable ? actionable->find(cell) : user_map_t::iterator{};
    // The null test has to come first: without a map the iterator above is a default one and may
    // not be compared.
    if (!actionable || it == actionable->end()) {
        ci_play("se003");
        return;
    }
    state.input_available = false;
    // A newly chosen member starts with fresh menus. 0 for command_code makes open_command_menu
    // select its first entry.
    command_code = remembered_skill = remembered_scroll = 0;
    std::shared_ptr<phase_t> menu = open_command_menu(by, it->second);
    if (!menu) {
        ci_play("se003");
        return;
    }
    ci_play("se001");
    choice.switch_to(by, menu);
}

// Takes back the latest order, so its member can be chosen again: with orders for A and B, a
// cancel while choosing C removes B's. With no orders left there is nothing to go back to, and the
// choice stays open.
void command_input_t::cancel_user(phase_t& choice, device by, inputter::state_t& state) {
    if (!top_level || top_level->orders.empty()) return;
    top_level->orders.pop_back();
    common::phase::make_default_cancel()(choice, by, state);
}

// ---- "choice command"

namespace {

// The command menu beside the acting member, as the camera will frame the
// party: over neither the member nor (where the view has room) another unit,
// the party's status panels, the order bar or the element guide.
void place_command_menu(system_t& battle, const unit::unit_t& actor, common::phase::menu_widget_t& menu) {
    const skill_view_t view = current_skill_view();
    const std::optional<screen_box_t> acting = figure_box_at_goal(battle, actor);
    // Without a view or a figure there is nothing to place against, and the menu keeps the
    // position it has.
    if (!acting) return;
    const double s = view.width > 0.0 && view.scale > 0.0 ? view.scale : 1.0;
    const double line = std::trunc(24.0 * ((s - 1.0) * 0.5 + 1.0));
    screen_box_t area{view.left, view.top, view.left + view.width, view.top + view.height};
    if (view.width <= 0.0 || view.height <= 0.0) area = {0.0, 0.0, 1024.0, 576.0};
    const double panels = party_panels_top(battle, view);
    // The area ends a third of a line above the panels: panels at 468 and a line of 24 give 460.
    if (std::isfinite(panels)) area.bottom = std::min(area.bottom, panels - line / 3.0);
    std::vector<screen_box_t> others;
    // Of two spots as near, the one on the side away from the foes.
    double foes = 0.0;
    int counted = 0;
    for (const auto& ref : calculator::battle_units(battle)) {
        std::shared_ptr<unit::unit_t> u = ref.lock();
        // Units that are fully transparent take no room, and the actor is left out because her box
        // is passed separately and weighs more.
        if (!u || u.get() == &actor || !u->body || !(u->body->body().puppet_opacity() > 0.0)) continue;
        const std::optional<screen_box_t> box = figure_box_at_goal(battle, *u);
        if (!box) continue;
        // The name and gauges under a figure's foot.
        others.push_back({box->left, box->top, box->right, box->bottom + line * 1.5});
        if (u->side != actor.side) {
            foes += (box->left + box->right) * 0.5;
            ++counted;
        }
    }
    // The order bar and the element guide across the view's top.
    others.push_back({area.left, area.top, area.right, area.top + 116.0 * s});
    const double middle = (acting->left + acting->right) * 0.5;
    // Compares the member's middle with the average middle of the foes: member at 700 and foes at
    // 300 on average give 1, toward the right. The count is tested first, so there is no division
    // by 0.
    const int lean = counted == 0 ? 0 : middle >= foes / counted ? 1 : -1;
    const auto [width, height] = menu.frame_size();
    const auto [x, y] = command_menu_position(width, height, area, *acting, others, std::trunc(8.0 * s), lean);
    menu.set_position(x, y);
}

}  // namespace

// Builds the menu for one member, or returns null without a unit, which decide_user turns into a
// refusal. The order of the calls to entry() below is the order on the screen.
std::shared_ptr<phase_t> command_input_t::open_command_menu(device by, const std::shared_ptr<user_t>& user) {
    if (!user || !user->unit) return nullptr;
    const unit::unit_t& unit = *user->unit;
    const int32_t neutral = neutral_element_icon();
    choice_menu_t::settings_t s;
    s.title.text = icon_text(neutral, ci_text(1, unit.unit_id), neutral).c_str();
    s.title.colour = kMenuTitleColour;
    auto entry = [&](int32_t code, int32_t icon, bool grey) {
        choice_menu_t::item_t item;
        item.text = icon_text(icon, ci_text(0, code), neutral).c_str();
        item.colour = grey ? kGreyEntryColour : kWhiteEntryColour;
        item.value = std::make_shared<ci_command_value_t>(code);
        // Selects the command used last for this member, by the value object and not by its row,
        // so that the test entries can come and go without moving the cursor.
        if (code == command_code) s.selected = item.value;
        s.items.push_back(std::move(item));
    };
    const ronsel::skill_t attack = attack_skill_of(*user);
    // Grey is just a colour here: the entry can still be chosen, and open_target_choice then tells
    // the reason.
    entry(kCommandAttack, element_icon(attack.point_type), unit.check_command(attack, user->permission) != 0);
    entry(kCommandSkills, neutral, false);
    entry(kCommandMagics, neutral, false);
    if (test_all_skills()) entry(kCommandAllSkills, neutral, false);
    entry(kCommandWait, neutral, false);
    if (test_camp_command()) entry(kCommandCamp, neutral, false);
    entry(kCommandEscape, neutral, system && !system->encounter.escape_allowed);
    if (command_code == 0 && !s.items.empty()) s.selected = s.items.front().value;
    user->mark();

    std::weak_ptr<phase_t> self_ref = weak_from_this();
    command_input_t* self = this;
    std::weak_ptr<user_t> weak_user = user;
    s.on_choice = [self, self_ref, weak_user](phase_t& ph, const choice_menu_t::menu_ptr_t&, device d,
                                               inputter::state_t& st, const choice_menu_t::value_ptr_t& v) {
        auto* command = dynamic_cast<ci_command_value_t*>(v.get());
        if (self_ref.expired() || !command) return;
        self->decide_command(ph, d, st, weak_user.lock(), command->code);
    };
    s.on_cancel = [weak_user](phase_t& ph, const choice_menu_t::menu_ptr_t&, device d, inputter::state_t& st) {
        if (std::shared_ptr<user_t> u = weak_user.lock()) {
            u->mark();
            // Noted before the cancel runs, because closing this menu can bring back the member
            // choice, which draws on the recent cells.
            if (u->unit) remember_cell(calculator::position_of(*u->unit));
        }
        common::phase::make_default_cancel()(ph, d, st);
    };
    s.on_cursor = [self, self_ref, weak_user](phase_t&, device, const choice_menu_t::value_ptr_t& v,
                                              token_list_t& tokens) {
        auto* command = dynamic_cast<ci_command_value_t*>(v.get());
        std::shared_ptr<user_t> u = weak_user.lock();
        if (self_ref.expired() || !command || !u) return;
        // Entries without a skill of their own, such as the skill lists, are previewed with the
        // normal attack.
        const ronsel::skill_t skill = command->code == kCommandWait     ? fixed_skill(kWaitSkillId)
                                      : command->code == kCommandEscape ? fixed_skill(kEscapeSkillId)
                                                                        : attack_skill_of(*u);
        self->show_element_modifiers(skill, tokens);
        self->preview(u, skill, command->code, nullptr, tokens);
    };
    system_t* battle = system;
    s.on_menu = [battle, weak_user](phase_t&, const choice_menu_t::menu_ptr_t& menu) {
        if (!battle) return;
        // The camera gets its goal first, since place_command_menu projects the figures as that
        // goal will show them.
        look_at_sides(*battle, 1, false, 5.0);
        if (std::shared_ptr<user_t> u = weak_user.lock(); menu && u && u->unit)
            place_command_menu(*battle, *u->unit, *menu);
    };
    return pre_shared_make<choice_menu_t>(owner(), by, "choice command", std::move(s), false);
}

void command_input_t::decide_command(phase_t& menu, device by, inputter::state_t& state,
                                     const std::shared_ptr<user_t>& user, int32_t code) {
    state.input_available = false;
    if (!user || !user->unit) {
        ci_play("se003");
        return;
    }
    const unit::unit_t& unit = *user->unit;
    switch (code) {
    case kCommandSkills:
    case kCommandMagics:
    case kCommandAllSkills: {
        ci_play("se001");
        std::shared_ptr<ep_holders_t> holder = make_ep_holders();
        // Remembered so that the command menu, when it is built again for this member, starts on
        // this entry.
        command_code = code;
        std::vector<ronsel::skill_t> list = code == kCommandSkills   ? unit.skill_commands(user->permission)
                                            : code == kCommandMagics ? unit.magic_commands(user->permission)
                                                                     : unit.table_commands(user->permission);
        // The command menu goes along weakly, so that a skill ordered at once from the list can
        // close it.
        open_skill_menu(by, user, std::move(list), code, menu.weak_from_this(), std::move(holder));
        return;
    }
    case kCommandCamp:
        command_code = code;
        if (top_level) make_battle_camp(std::static_pointer_cast<input_top_level_t>(owner()), by, user);
        return;
    case kCommandEscape:
        if (system && !system->encounter.escape_allowed) {
            ci_play("se003");
            show_modal_message_t::settings_t s;
            s.lines.push_back(find_bt_text(0, kTextInescapable));
            pre_shared_make<show_modal_message_t>(owner(), by, "notice inescapable", std::move(s), false);
            return;
        }
        [[fallthrough]];
    default: {
        const ronsel::skill_t skill = code == kCommandAttack ? attack_skill_of(*user)
                                      : code == kCommandWait ? fixed_skill(kWaitSkillId)
                                                             : fixed_skill(kEscapeSkillId);
        command_code = code;
        // -1 means that the order is already given and the menu may go, 0 that nothing was opened,
        // and 1 that the target choice is now running on top of this menu.
        const int32_t opened = open_target_choice(by, user, skill, code, true);
        if (opened == -1) menu.switch_to(by, nullptr);
        if (opened == 0) ci_play("se003");
        return;
    }
    }
}

// ---- "choice skill"

std::shared_ptr<phase_t> command_input_t::open_skill_menu(device by, const std::shared_ptr<user_t>& user,
                                                          std::vector<ronsel::skill_t> list, int32_t code,
                                                          std::weak_ptr<phase_t> command_menu,
                                                          std::shared_ptr<ep_holders_t> holder) {
    if (!user || !user->unit) return nullptr;
    const unit::unit_t& unit = *user->unit;
    choice_menu_t::settings_t s;
    // A cost column appears only when some skill in the list has that cost, and then every row
    // gets one, so that rows and headings stay aligned.
    bool any_mp = false, any_points = false;
    for (const ronsel::skill_t& skill : list) {
        any_mp = any_mp || skill.mp_cost > 0;
        any_points = any_points || skill.point_cost > 0;
    }
    if (code != kCommandAllSkills && list.empty()) {
        choice_menu_t::item_t item;
        // The list's empty line is a data text with the command's label.
        item.text = (" " + foundation::safe_format(ci_text(0, kTextEmptyList), {ci_text(0, code)})).c_str();
        item.colour = kWhiteEntryColour;
        s.items.push_back(std::move(item));
    }
    // The indent goes behind the last column alone, so the first cost has it only when no point
    // column follows.
    const char* mp_suffix = any_points ? "" : battle_indent_text;
    char number[32];
    for (const ronsel::skill_t& skill : list) {
        choice_menu_t::item_t item;
        char text[512];
        const char* name = ci_text(1, skill.id);
        // A skill without a name is listed by its id in the test list, where it could not be told
        // apart otherwise.
        if (code == kCommandAllSkills && !*name)
            std::snprintf(text, sizeof text, " {%02x}0x%08x", unsigned(element_icon(skill.point_type)) & 0xFFu,
                          unsigned(skill.id));
        else
            std::snprintf(text, sizeof text, " {%02x}%s", unsigned(element_icon(skill.point_type)) & 0xFFu, name);
        item.text = text;
        const bool usable = code == kCommandAllSkills || unit.check_command(skill, user->permission) == 0;
        item.colour = usable ? kWhiteEntryColour : kGreyEntryColour;
        if (any_mp) {
            std::snprintf(number, sizeof number, "%d%s", skill.mp_cost, mp_suffix);
            item.columns.push_back(number);
        }
        if (any_points) {
            std::snprintf(number, sizeof number, "%d%s", skill.point_cost, battle_indent_text);
            item.columns.push_back(number);
        }
        auto value = std::make_shared<ci_skill_value_t>();
        value->skill = skill;
        value->has_skill = true;
        item.value = value;
        if (skill.id == remembered_skill) s.selected = value;
        s.items.push_back(std::move(item));
    }
    if (any_mp) s.title.columns.push_back((std::string(ci_text(0, kTextMpHeader)) + mp_suffix).c_str());
    if (any_points) s.title.columns.push_back((std::string(ci_text(0, kTextPointHeader)) + battle_indent_text).c_str());
    // The holder is kept for as long as a list with point costs is in use; for other lists it is
    // let go here.
    if (!any_points) holder.reset();
    ep_holder = std::move(holder);
    s.title.text = (std::string(" ") + ci_text(0, code)).c_str();
    s.title.colour = kMenuTitleColour;
    // An empty list's line cannot be chosen, so it gets a value without a skill.
    if (!list.empty() || code == kCommandAllSkills) {
    } else {
        s.items.front().value = std::make_shared<ci_skill_value_t>();
    }

    std::weak_ptr<phase_t> self_ref = weak_from_this();
    command_input_t* self = this;
    std::weak_ptr<user_t> weak_user = user;
    // The list's scroll position, kept for the next skill menu of this unit.
    auto keep_scroll = [self](const choice_menu_t::menu_ptr_t& menu) {
        // Only the vertical part is kept, and decide_user sets it back to 0 for the next member.
        if (menu) self->remembered_scroll = int32_t(menu->scroll_position().second);
    };
    s.on_choice = [self, self_ref, weak_user, code, command_menu, keep_scroll](
                      phase_t& ph, const choice_menu_t::menu_ptr_t& menu, device d, inputter::state_t& st,
                      const choice_menu_t::value_ptr_t& v) {
        auto* entry = dynamic_cast<ci_skill_value_t*>(v.get());
        if (self_ref.expired() || !entry) return;
        if (entry->has_skill) keep_scroll(menu);
        self->decide_skill(ph, d, st, weak_user.lock(), entry->has_skill ? &entry->skill : nullptr, code,
                           command_menu);
    };
    s.on_cancel = [self, self_ref, weak_user, keep_scroll](phase_t& ph, const choice_menu_t::menu_ptr_t& menu,
                                                           device d, inputter::state_t& st) {
        if (!self_ref.expired()) keep_scroll(menu);
        if (std::shared_ptr<user_t> u = weak_user.lock()) u->mark();
        if (!self_ref.expired()) self->ep_holder.reset();
        common::phase::make_default_cancel()(ph, d, st);
    };
    s.on_cursor = [self, self_ref, weak_user, code](phase_t&, device, const choice_menu_t::value_ptr_t& v,
                                                    token_list_t& tokens) {
        std::shared_ptr<user_t> u = weak_user.lock();
        if (self_ref.expired() || !u) return;
        auto* entry = dynamic_cast<ci_skill_value_t*>(v.get());
        self->hover_skill(u, entry && entry->has_skill ? &entry->skill : nullptr, code, tokens);
    };
    system_t* battle = system;
    s.on_menu = [battle, self, self_ref](phase_t&, const choice_menu_t::menu_ptr_t& menu) {
        if (battle) look_at_sides(*battle, 1, false, 5.0);
        if (!menu) return;
        const auto [width, height] = menu->frame_size();
        const skill_view_t view = current_skill_view();
        const auto [x, y] =
            skill_window_position(width, height, view, battle ? party_panels_top(*battle, view) : std::nan(""));
        menu->set_position(x, y);
        // Restored when the menu appears, with its sideways position left as it is.
        if (!self_ref.expired()) menu->set_scroll_position(menu->scroll_position().first, float(self->remembered_scroll));
    };
    if (code == kCommandSkills || list.empty()) {
        s.min_rows = 6;
    } else {
        // Two columns, each skill group from the start of a row.
        std::vector<int32_t> ids;
        for (const ronsel::skill_t& skill : list) ids.push_back(skill.id);
        std::vector<choice_menu_t::item_t> laid;
        // Works because s.items holds one entry per skill in the same order as ids. Blank cells
        // get no value, so choosing one does nothing, and the selection survives the new layout
        // because it names a value and not a row.
        for (int32_t i : skill_menu_cells(ids)) laid.push_back(i < 0 ? choice_menu_t::item_t{} : s.items[size_t(i)]);
        s.items = std::move(laid);
        s.columns = 2;
    }
    return pre_shared_make<choice_menu_t>(owner(), by, "choice skill", std::move(s), false);
}

void command_input_t::decide_skill(phase_t& menu, device by, inputter::state_t& state,
                                   const std::shared_ptr<user_t>& user, const ronsel::skill_t* skill, int32_t code,
                                   const std::weak_ptr<phase_t>& command_menu) {
    state.input_available = false;
    if (!skill || !user) {
        ci_play("se003");
        return;
    }
    remembered_skill = skill->id;
    std::shared_ptr<phase_t> commands = command_menu.lock();
    // An order without a target choice is allowed only while the command menu still exists, since
    // that is the phase closed afterwards.
    const int32_t opened = open_target_choice(by, user, *skill, code, commands != nullptr);
    if (opened == 0) {
        ci_play("se003");
        return;
    }
    // Reached only when an order was given or the target choice opened; after a refusal the list
    // stays in use and keeps its holder.
    ep_holder.reset();
    if (opened == -1 && commands) commands->switch_to(by, nullptr);
}

// ---- "choice target"

int32_t command_input_t::open_target_choice(device by, const std::shared_ptr<user_t>& user,
                                            const ronsel::skill_t& skill, int32_t code, bool immediate) {
    // Returns 0 when nothing could be opened, -1 when the order was committed without asking for a
    // cell, and 1 when the target choice is open.
    if (!skill.record || !user || !user->unit || !system) return 0;
    unit::unit_t& unit = *user->unit;
    user->mark();
    const grid_t own = calculator::position_of(unit);
    const uint32_t flags = skill.record->flags;
    int32_t preferred_side = 0;
    // A preference exists only for skills with both bits 0x100 and 0x200; 0 means that both sides
    // weigh the same in target_priority.
    if ((flags & 0x100u) && (flags & 0x200u)) preferred_side = (flags & 0x8000000u) ? 2 : 1;

    captions.clear();
    const int32_t reason = unit.check_command(skill, user->permission);
    // With a reason against the skill the choice still opens, under a caption that names the
    // reason and with the refusing sound. The test list passes over this check.
    if (reason != 0 && code != kCommandAllSkills) {
        ci_play("se003");
        std::string caption;
        if (reason == 3)
            caption = foundation::safe_format(ci_text(0, kTextReasonPoints), {code, ci_text(2, skill.point_type)});
        else
            caption = ci_text(0, kTextReasonBase + reason);
        captions.push_back(contracts::battle().ShowMessageLine(mode(), caption.c_str(), 0));
    } else {
        // commit_order stands last in the condition, so no order is added unless the other two
        // hold. It aims at the member's own cell; if it fails, the player is asked for a target
        // after all.
        if (immediate && (flags & 0x4000000u) && commit_order(user, skill, code, own)) return -1;
        ci_play("se001");
    }
    const bool restrict = !(flags & 0x1000000u) && !(flags & 0x2000u);
    const std::array<int32_t, 2> fronts = calculator::front_columns(calculator::battle_units(*system));
    choice_point_params_t p(calculator::make_selectable(skill, own, fronts),
                            calculator::make_effectable(skill, unit.side, own), kChoiceTargetColours[0],
                            kChoiceTargetColours[1], own, restrict);
    p.camera_framing = 0;
    p.camera_speed = 5.0f;
    // A click on a foe's (or a member's) figure takes its cell, as a click on
    // a member's figure does when a member is taken: the figure stands over
    // the cells behind its own, where a click would find no target.
    p.click_figures = true;
    std::shared_ptr<calculator::skill_t> calc_skill = calculator::make_skill(skill, unit.side, 0);
    system_t* battle = system;
    // Looks up the unit anew at every call, so the answer follows units that move or leave while
    // the choice is open.
    auto may_target = [battle, calc_skill](const grid_t& cell) {
        std::shared_ptr<unit::unit_t> u = ci_unit_at(*battle, cell);
        return u && calculator::may_be_chosen_on_side(*u, *calc_skill);
    };
    if (restrict) p.allowed = may_target;
    p.priority = [may_target, preferred_side](const grid_t& cell) -> int64_t {
        return target_priority(may_target(cell), cell, preferred_side);
    };
    show_element_modifiers(skill, captions);
    // A skill that asks for it starts on its best target, whatever was chosen last.
    if ((flags & 0x2000000u) && top_level) {
        std::vector<grid_t> cells;
        for (const auto& ref : top_level->unit_order)
            if (std::shared_ptr<unit::unit_t> u = ref.lock()) cells.push_back(calculator::position_of(*u));
        // Has to happen before the choice point is made, because that is active from the start and
        // would have looked at the recent cells already. Units that may not be targeted weigh 0
        // and drop out by themselves.
        if (const auto first = preferred_first_target(cells, p.priority)) remember_cell(*first);
    }

    // The unit on the cursor's cell shows its hover emphasis while the cursor rests there.
    p.hover = [battle](phase_t&, device, const grid_t& cell, token_list_t& tokens) {
        if (std::shared_ptr<unit::unit_t> u = cell.valid() ? ci_unit_at(*battle, cell) : nullptr)
            tokens.push_back(u->hover_token());
    };

    std::weak_ptr<phase_t> self_ref = weak_from_this();
    command_input_t* self = this;
    std::weak_ptr<user_t> weak_user = user;
    // Skill and code are copied into the callbacks: the skill passed in may belong to a menu entry
    // that is gone by the time they run.
    p.cursor_moved = [self, self_ref, weak_user, skill, code](phase_t&, device, const grid_t& cell,
                                                              token_list_t& tokens) {
        std::shared_ptr<user_t> u = weak_user.lock();
        if (!self_ref.expired() && u && cell.valid()) self->preview(u, skill, code, &cell, tokens);
    };
    p.decided = [self, self_ref, weak_user, skill, code](phase_t& ph, device d, inputter::state_t& st,
                                                         const grid_t& cell) {
        if (!self_ref.expired()) self->decide_target(ph, d, st, weak_user.lock(), skill, code, cell);
    };
    p.cancel = [self, self_ref, weak_user](phase_t& ph, device d, inputter::state_t& st) {
        if (std::shared_ptr<user_t> u = weak_user.lock()) u->mark();
        // Clears the reason and the element labels before the default cancel closes the choice.
        if (!self_ref.expired()) self->captions.clear();
        common::phase::make_default_cancel()(ph, d, st);
    };
    std::shared_ptr<phase_t> choice = pre_shared_make<choice_point_t>(owner(), by, "choice target", std::move(p), false);
    return choice ? 1 : 0;
}

void command_input_t::decide_target(phase_t& choice, device by, inputter::state_t& state,
                                    const std::shared_ptr<user_t>& user, const ronsel::skill_t& skill, int32_t code,
                                    const grid_t& cell) {
    // After a refusal the choice stays open with its captions, and the input is not marked as
    // used.
    if (!commit_order(user, skill, code, cell)) {
        ci_play("se003");
        return;
    }
    state.input_available = false;
    captions.clear();
    choice.return_to(by);
}

// ---- "confirm auto command"

void command_input_t::request_auto(phase_t& choice, device by, inputter::state_t& state, int32_t id) {
    if (id == 0) {
        ci_play("se003");
        return;
    }
    state.input_available = false;
    std::shared_ptr<phase_t> menu = open_auto_confirmer(by, id);
    if (!menu) {
        ci_play("se003");
        return;
    }
    ci_play("se001");
    choice.switch_to(by, menu);
}

// Ids other than 1 and 2 give a menu with neither a title nor answers; request_auto turns away 0
// before it gets here.
std::shared_ptr<phase_t> command_input_t::open_auto_confirmer(device by, int32_t id) {
    choice_menu_t::settings_t s;
    s.title.colour = kMenuTitleColour;
    if (id == 1 || id == 2) {
        s.title.text = ci_text(0, id == 1 ? kTextAutoBattle : kTextAutoEscape);
        for (bool yes : {true, false}) {
            choice_menu_t::item_t item;
            item.text = ci_text(0, id == 1 ? (yes ? kTextYesBattle : kTextNoBattle) : (yes ? kTextYesEscape : kTextNoEscape));
            item.colour = kWhiteEntryColour;
            item.value = std::make_shared<ci_answer_value_t>(yes);
            s.items.push_back(std::move(item));
        }
    }
    // A question and its two answers: the box holds just those rows, not
    // the empty ones a longer menu keeps for its entries.
    s.min_rows = int32_t(s.items.size());
    std::weak_ptr<phase_t> self_ref = weak_from_this();
    command_input_t* self = this;
    s.on_choice = [self, self_ref, id](phase_t& ph, const choice_menu_t::menu_ptr_t&, device d, inputter::state_t& st,
                                        const choice_menu_t::value_ptr_t& v) {
        auto* answer = dynamic_cast<ci_answer_value_t*>(v.get());
        if (self_ref.expired() || !answer) return;
        // A "no" acts like the cancel key and leaves the automatic mode untouched.
        if (answer->yes)
            self->confirm_auto(ph, d, st, id);
        else
            common::phase::make_default_cancel()(ph, d, st);
    };
    return pre_shared_make<choice_menu_t>(owner(), by, "confirm auto command", std::move(s), false);
}

void command_input_t::confirm_auto(phase_t& menu, device by, inputter::state_t& state, int32_t id) {
    state.input_available = false;
    // Must come before the switch: on_activate reads the mode to decide whether to give orders by
    // itself.
    if (system) system->set_auto(id);
    ci_play("se001");
    menu.switch_to(by, nullptr);
}

// ---- test words

bool command_input_t::input(inputter::state_t& state) {
    if (!state.input_available || !test_words_enabled()) return true;
    const DIApplication* in = g_DIApplication;
    // The high bit of a key's state says that it is held down.
    if (!in || !(in->keys[kApplicationKey] & 0x80)) return true;
    // At most one word is handled per call, the first in this order.
    for (const char* word : {"lose", "win", "esc", "omni", "info"})
        if (shell::typed_word_entered(word)) {
            test_word(word, state);
            break;
        }
    return true;
}

void command_input_t::test_word(const char* word, inputter::state_t& state) {
    const std::string w = word;
    // Keeps the phase alive through the close at the end of this function.
    std::shared_ptr<phase_t> keep = shared_from_this();
    // These two words just flip a flag: they need no battle, leave the input available and keep
    // the phase open. The menus read the flags the next time they are built.
    if (w == "omni" || w == "info") {
        bool& flag = w == "omni" ? test_all_skills() : test_camp_command();
        flag = !flag;
        ci_play(flag ? "se001" : "se002");
        return;
    }
    state.input_available = false;
    if (!system) return;
    if (w == "esc" && !system->encounter.escape_allowed) {
        ci_play("se003");
        return;
    }
    ci_play("se001");
    if (w == "lose") {
        // A battle that already has a result keeps it.
        if (system->result_ == core::core_t::kNoResult) system->finish(-1, 0);
    } else if (w == "win") {
        if (system->result_ == core::core_t::kNoResult) system->finish(1, 0);
        // The foes still alive are brought to 0 hit points as well, and the fresh snapshot is
        // applied so that their figures show it.
        for (const auto& ref : calculator::battle_units(*system))
            if (std::shared_ptr<unit::unit_t> u = ref.lock(); u && u->side == 2 && u->is_alive()) {
                u->change_hp(0.0f);
                u->apply_visual_status(u->snapshot_visual_status());
            }
    } else {
        system->finish(0, 0);
    }
    switch_to(device::keyboard, nullptr);
}

std::shared_ptr<command_input_t> make_command_input(const std::shared_ptr<input_top_level_t>& top_level, device by) {
    return pre_shared_make<command_input_t>(top_level, by);
}

}  // namespace ronsel::battle::phase
